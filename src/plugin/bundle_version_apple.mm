// Reads the bundle's version through Foundation. Each object is released right after the step
// that needs it; the file is compiled without ARC so that the releases stand where they happen.
#import <CoreFoundation/CoreFoundation.h>
#import <Foundation/Foundation.h>

#include "plugin/bundle_version.hpp"
#include "plugin/information_list.hpp"

namespace tarvelle {

namespace {

NSString* make_string(std::string_view text) {
    return [[NSString alloc] initWithBytes:text.data()
                                    length:text.size()
                                  encoding:NSUTF8StringEncoding];
}

}  // namespace

std::optional<std::string> read_bundle_version(std::string_view path) {
    // Foundation would open a FIFO or device standing in for the list and wait on it.
    if (!is_readable_information_list(information_list_path(path))) return std::nullopt;
    @autoreleasepool {
        NSString* path_string = make_string(path);
        if (path_string == nil) return std::nullopt;
        NSURL* location = [[NSURL alloc] initFileURLWithPath:path_string isDirectory:YES];
        [path_string release];
        if (location == nil) return std::nullopt;
        // Read from the disk on every scan. NSBundle would hand back the object it made for this
        // path earlier, with the list it read then, so a rescan would miss a replaced bundle.
        NSDictionary* info =
            (NSDictionary*)CFBundleCopyInfoDictionaryInDirectory((CFURLRef)location);
        [location release];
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
                version =
                    std::string(bytes, [text lengthOfBytesUsingEncoding:NSUTF8StringEncoding]);
            }
        }
        [value release];
        return version;
    }
}

}  // namespace tarvelle
