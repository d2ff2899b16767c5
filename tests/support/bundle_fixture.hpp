#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tarvelle::fixture {

// An XML information property list whose dictionary holds `entries` (raw XML key/value pairs).
std::string xml_plist(std::string_view entries);

// An XML property list with `CFBundleShortVersionString` as a string.
std::string xml_plist_with_version(std::string_view version);

// The same dictionary as `xml_plist(entries)`, in the binary form.
std::string binary_plist(std::string_view entries);

// Creates `<bundle>/Contents/Info.plist` holding `contents` (folders made as needed).
void write_bundle(const std::filesystem::path& bundle, std::string_view contents);

// Writes a file, making its folders.
void write_file(const std::filesystem::path& file, std::string_view contents);

}  // namespace tarvelle::fixture
