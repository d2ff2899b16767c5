// The CoreFoundation that the Foundation reader calls, declared as Apple documents it, for the
// syntax check against GNUstep (whose base library has no CoreFoundation). Never built into the
// program: on a Mac these come from Foundation's own headers.
#pragma once

typedef const struct __CFURL* CFURLRef;
typedef const struct __CFDictionary* CFDictionaryRef;

extern "C" CFDictionaryRef CFBundleCopyInfoDictionaryInDirectory(CFURLRef bundleURL);
