// Stands in for <CoreFoundation/CoreFoundation.h> in the syntax check against GNUstep, whose base
// library has no CoreFoundation: what the Foundation reader calls, declared as Apple documents it.
// Never part of a build; on a Mac the real header is used.
#pragma once

typedef const struct __CFURL* CFURLRef;
typedef const struct __CFDictionary* CFDictionaryRef;

extern "C" CFDictionaryRef CFBundleCopyInfoDictionaryInDirectory(CFURLRef bundleURL);
