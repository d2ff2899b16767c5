// CoreFoundation's CFBundleCopyInfoDictionaryInDirectory, played on GNUstep Base, which has no
// CoreFoundation: the bundle's Contents/Info.plist read from the disk on every call with
// Foundation's property-list reading (XML or binary), handed back owned by the caller as
// CoreFoundation's "Copy" functions do. Only a dictionary is an information dictionary. GNUstep
// raises an exception for some malformed lists where CoreFoundation gives nothing: so does this.
#import <Foundation/Foundation.h>

#import <CoreFoundation/CoreFoundation.h>

extern "C" CFDictionaryRef CFBundleCopyInfoDictionaryInDirectory(CFURLRef bundleURL) {
    if (bundleURL == nullptr) return nullptr;
    @autoreleasepool {
        NSString* bundle = [(NSURL*)bundleURL path];
        NSString* list = [[bundle stringByAppendingPathComponent:@"Contents"]
            stringByAppendingPathComponent:@"Info.plist"];
        NSData* bytes = [NSData dataWithContentsOfFile:list];
        if (bytes == nil) return nullptr;
        id root = nil;
        @try {
            root = [NSPropertyListSerialization propertyListWithData:bytes
                                                             options:NSPropertyListImmutable
                                                              format:nullptr
                                                               error:nullptr];
        } @catch (NSException*) {
            return nullptr;
        }
        if (![root isKindOfClass:[NSDictionary class]]) return nullptr;
        return (CFDictionaryRef)[root retain];
    }
}
