#include "support/bundle_fixture.hpp"

#include <plist/plist.h>

#include <fstream>
#include <memory>
#include <stdexcept>

namespace tarvelle::fixture {

std::string xml_plist(std::string_view entries) {
    return std::string(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
               "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
               "<plist version=\"1.0\">\n<dict>\n"
               "<key>CFBundleIdentifier</key><string>com.tarvelle.fixture</string>\n") +
           std::string(entries) + "\n</dict>\n</plist>\n";
}

std::string xml_plist_with_version(std::string_view version) {
    return xml_plist("<key>CFBundleShortVersionString</key><string>" + std::string(version) +
                     "</string>");
}

std::string binary_plist(std::string_view entries) {
    const std::string xml = xml_plist(entries);
    plist_t root = nullptr;
    plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &root);
    if (root == nullptr) throw std::runtime_error("fixture XML does not parse");
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    plist_free(root);
    std::string binary(bytes, length);
    plist_to_bin_free(bytes);
    return binary;
}

void write_file(const std::filesystem::path& file, std::string_view contents) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!out) throw std::runtime_error("cannot write fixture " + file.string());
}

void write_bundle(const std::filesystem::path& bundle, std::string_view contents) {
    write_file(bundle / "Contents" / "Info.plist", contents);
}

}  // namespace tarvelle::fixture
