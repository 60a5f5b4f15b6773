#include "Platform/System/Bundle.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <plist/plist.h>
#include <sstream>

namespace fs = std::filesystem;

namespace Platform {

namespace {

// Seconds between 1970-01-01 and the property-list epoch 2001-01-01.
constexpr double plistEpochOffset = 978307200.0;

Value toValue(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t flag = 0;
        plist_get_bool_val(node, &flag);
        return Value(flag != 0);
    }
    case PLIST_UINT: {
        uint64_t number = 0;
        plist_get_uint_val(node, &number);
        return Value(static_cast<long long>(number));
    }
    case PLIST_REAL: {
        double number = 0;
        plist_get_real_val(node, &number);
        return Value(number);
    }
    case PLIST_STRING: {
        char *text = nullptr;
        plist_get_string_val(node, &text);
        Value value(std::string(text ? text : ""));
        std::free(text);
        return value;
    }
    case PLIST_DATA: {
        char *bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        Data data(bytes, bytes + length);
        std::free(bytes);
        return Value(std::move(data));
    }
    case PLIST_DATE: {
        int32_t seconds = 0, micros = 0;
        plist_get_date_val(node, &seconds, &micros);
        return Value(Date{plistEpochOffset + seconds + micros / 1e6});
    }
    case PLIST_ARRAY: {
        Array array;
        const uint32_t count = plist_array_get_size(node);
        for (uint32_t i = 0; i < count; ++i)
            array.push_back(toValue(plist_array_get_item(node, i)));
        return Value(std::move(array));
    }
    case PLIST_DICT: {
        Dictionary dict;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        while (iter) {
            char *key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iter, &key, &item);
            if (!key)
                break;
            if (item)
                dict[key] = toValue(item);
            std::free(key);
        }
        std::free(iter);
        return Value(std::move(dict));
    }
    default:
        return Value();
    }
}

std::optional<std::string> readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::mutex mainBundleMutex;
bool mainBundleKnown = false;
std::shared_ptr<const Bundle> mainBundleInstance;

} // namespace

std::optional<Value> Bundle::parsePropertyList(const std::string &bytes)
{
    if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    if (!root)
        return std::nullopt;
    Value value = toValue(root);
    plist_free(root);
    return value;
}

std::optional<Bundle> Bundle::open(const std::string &path)
{
    std::error_code ec;
    if (path.empty() || !fs::is_directory(path, ec))
        return std::nullopt;
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    Dictionary info;
    if (const auto bytes = readFile(folder + "/Contents/Info.plist")) {
        if (auto value = parsePropertyList(*bytes); value && value->dictionary())
            info = std::move(*value->dictionary());
    }
    return Bundle(std::move(folder), std::move(info));
}

std::optional<std::string> Bundle::stringForKey(const std::string &key) const
{
    const Value *value = find(info_, key);
    if (!value || !(value->isString() || value->isInteger() || value->isReal()))
        return std::nullopt;
    return value->stringValue();
}

std::optional<std::string> Bundle::executablePath() const
{
    const auto name = executableName();
    // The name must stay inside Contents/MacOS.
    if (!name || name->empty() || name->find('/') != std::string::npos || *name == "." || *name == "..")
        return std::nullopt;
    return contentsPath() + "/MacOS/" + *name;
}

std::optional<std::string> Bundle::bundlePathForExecutable(const std::string &executablePath)
{
    const fs::path exe(executablePath);
    const fs::path macos = exe.parent_path();
    const fs::path contents = macos.parent_path();
    const fs::path bundle = contents.parent_path();
    if (exe.filename().empty() || macos.filename() != "MacOS" || contents.filename() != "Contents" ||
        bundle.extension() != ".app" || bundle.stem().empty())
        return std::nullopt;
    return bundle.string();
}

std::shared_ptr<const Bundle> Bundle::mainBundle()
{
    std::lock_guard lock(mainBundleMutex);
    if (!mainBundleKnown) {
        mainBundleKnown = true;
        std::error_code ec;
        const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        if (!ec) {
            if (const auto folder = bundlePathForExecutable(exe.string())) {
                if (auto bundle = open(*folder))
                    mainBundleInstance = std::make_shared<const Bundle>(std::move(*bundle));
            }
        }
    }
    return mainBundleInstance;
}

void Bundle::setMainBundle(std::shared_ptr<const Bundle> bundle)
{
    std::lock_guard lock(mainBundleMutex);
    mainBundleKnown = true;
    mainBundleInstance = std::move(bundle);
}

} // namespace Platform
