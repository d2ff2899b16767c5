// Stands in for <CoreFoundation/CoreFoundation.h> where CoreFoundation does not exist (GNUstep Base
// has none), so that src/plugin/bundle_version_apple.mm compiles unchanged into the tests: the one
// function the Foundation reader calls, declared as Apple documents it. Never part of the program;
// tests/apple/core_foundation_bundle.mm implements it.
#pragma once

typedef const struct __CFURL* CFURLRef;
typedef const struct __CFDictionary* CFDictionaryRef;

extern "C" CFDictionaryRef CFBundleCopyInfoDictionaryInDirectory(CFURLRef bundleURL);
