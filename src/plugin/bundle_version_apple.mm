// Reads the bundle's version through Foundation. Each object is released right after the step
// that needs it; the file is compiled without ARC so that the releases stand where they happen.
#import <Foundation/Foundation.h>

#include "plugin/bundle_version.hpp"

namespace tarvelle {

namespace {

NSString* make_string(std::string_view text) {
    return [[NSString alloc] initWithBytes:text.data()
                                    length:text.size()
                                  encoding:NSUTF8StringEncoding];
}

}  // namespace

std::optional<std::string> read_bundle_version(std::string_view path) {
    @autoreleasepool {
        NSString* path_string = make_string(path);
        if (path_string == nil) return std::nullopt;
        NSBundle* bundle = [[NSBundle bundleWithPath:path_string] retain];
        [path_string release];
        if (bundle == nil) return std::nullopt;
        NSDictionary* info = [[bundle infoDictionary] retain];
        [bundle release];
        if (info == nil) return std::nullopt;
        NSString* key = make_string("CFBundleShortVersionString");
        id value = [[info objectForKey:key] retain];
        [key release];
        [info release];
        if (value == nil) return std::nullopt;
        std::optional<std::string> version;
        if ([value isKindOfClass:[NSString class]]) {
            NSString* text = value;
            const char* bytes = [text UTF8String];
            if (bytes != nullptr) {
                version = std::string(bytes, [text lengthOfBytesUsingEncoding:NSUTF8StringEncoding]);
            }
        }
        [value release];
        return version;
    }
}

}  // namespace tarvelle
