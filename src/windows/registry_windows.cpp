#include "registry_windows.h"

#include <windows.h>

#include <vector>

#include "handle_windows.h"
#include "lazy_windows.h"
#include "text.h"
#include "wide_windows.h"

namespace {

// More than any path or command holds; see registry_windows.h.
constexpr DWORD kMaxValueBytes = 0x10000;

std::string code(LSTATUS r) { return std::to_string(static_cast<unsigned long>(r)); }

// Fails with `message`, telling a caller that asks which part of the rule
// was broken.
std::unexpected<Error> broke(RegFault* fault, RegFault which, std::string message) {
    if (fault) *fault = which;
    return fail(std::move(message));
}

RegFault faultOf(LSTATUS r) { return r == ERROR_FILE_NOT_FOUND ? RegFault::missing : RegFault::unreadable; }

// Opens HKCU\subkey for reading; the subkey is converted before the open.
Result<UniqueKey> openForRead(std::string_view subkey, RegFault* fault) {
    auto wsub = toUtf16(subkey);
    if (!wsub) return broke(fault, RegFault::unreadable, "invalid argument");
    HKEY key = nullptr;
    const LSTATUS r = lazy::RegOpenKeyExW(HKEY_CURRENT_USER, wide(*wsub), 0, KEY_READ, &key);
    if (r != ERROR_SUCCESS) return broke(fault, faultOf(r), "RegOpenKeyExW(" + std::string(subkey) + ") failed: " + code(r));
    return UniqueKey(key);
}

// Creates HKCU\subkey and its missing parents, then stores one value; the
// empty value name is the key's default value. Null `data` stands for data
// that could not be converted: refused once the key is open, as a value
// name that cannot be converted is.
Status writeValue(std::string_view subkey, std::string_view valueName, DWORD type, const void* data, DWORD bytes) {
    const auto wsub = toUtf16(subkey);
    if (!wsub) return fail("invalid argument");
    HKEY raw = nullptr;
    const LSTATUS created = lazy::RegCreateKeyExW(HKEY_CURRENT_USER, wide(*wsub), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                                  KEY_WRITE, nullptr, &raw, nullptr);
    if (created != ERROR_SUCCESS) return fail("RegCreateKeyExW(" + std::string(subkey) + ") failed: " + code(created));
    UniqueKey key(raw);

    std::optional<std::u16string> wname;
    if (!valueName.empty()) {
        wname = toUtf16(valueName);
        if (!wname) return fail("invalid argument");
    }
    if (!data) return fail("invalid argument");
    const LSTATUS r = lazy::RegSetValueExW(key.get(), wname ? wide(*wname) : nullptr, 0, type,
                                           static_cast<const BYTE*>(data), bytes);
    if (r != ERROR_SUCCESS) return fail("RegSetValueExW(" + std::string(valueName) + ") failed: " + code(r));
    return {};
}

}  // namespace

namespace {

Result<std::string> readText(std::string_view subkey, std::string_view valueName, RegFault* fault) {
    auto key = openForRead(subkey, fault);
    if (!key) return std::unexpected(key.error());
    // The empty name asks for the default value through an empty string.
    const auto wname = toUtf16(valueName);
    if (!wname) return broke(fault, RegFault::unreadable, "invalid argument");
    const std::string what = "RegQueryValueExW(" + std::string(valueName) + ")";

    DWORD type = 0, size = 0;
    LSTATUS r = lazy::RegQueryValueExW(key->get(), wide(*wname), nullptr, &type, nullptr, &size);
    if (r != ERROR_SUCCESS) return broke(fault, faultOf(r), what + " failed: " + code(r));
    if (size == 0) return broke(fault, RegFault::empty, what + " failed: 0");
    if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ)
        return broke(fault, RegFault::wrongType, what + " failed: not a string value (type " + code(type) + ")");
    if (size > kMaxValueBytes)
        return broke(fault, RegFault::tooLarge, what + " failed: " + code(size) + " bytes, longer than any path or command");

    // One unit more than the data needs, zero-filled, so the text always
    // ends in a NUL even when the stored data lacks one.
    std::vector<wchar_t> buffer(size / 2 + 1, L'\0');
    r = lazy::RegQueryValueExW(key->get(), wide(*wname), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
    // ERROR_MORE_DATA: the value grew between the two queries.
    if (r != ERROR_SUCCESS) return broke(fault, RegFault::unreadable, what + " read failed: " + code(r));

    std::size_t length = 0;
    while (length < buffer.size() && buffer[length] != L'\0') ++length;
    return narrow(buffer.data(), length);
}

}  // namespace

Result<std::string> readRegString(std::string_view subkey, std::string_view valueName) {
    return readText(subkey, valueName, nullptr);
}

Result<std::string> readRegString(std::string_view subkey, std::string_view valueName, RegFault& fault) {
    return readText(subkey, valueName, &fault);
}

Result<std::uint32_t> readRegDWORD(std::string_view subkey, std::string_view valueName) {
    RegFault* const fault = nullptr;
    auto key = openForRead(subkey, fault);
    if (!key) return std::unexpected(key.error());
    const auto wname = toUtf16(valueName);
    if (!wname) return broke(fault, RegFault::unreadable, "invalid argument");

    DWORD type = 0, data = 0, size = sizeof data;
    const LSTATUS r =
        lazy::RegQueryValueExW(key->get(), wide(*wname), nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
    const std::string message = "RegQueryValueExW(" + std::string(valueName) + ") failed: " + code(r);
    if (r == ERROR_MORE_DATA) return broke(fault, RegFault::wrongType, message);
    if (r != ERROR_SUCCESS) return broke(fault, faultOf(r), message);
    if (type != REG_DWORD) return broke(fault, RegFault::wrongType, message);
    return static_cast<std::uint32_t>(data);
}

Status writeRegString(std::string_view subkey, std::string_view valueName, std::string_view value) {
    const auto wvalue = toUtf16(value);
    // REG_SZ data includes its terminating NUL: 2 bytes per unit, NUL included.
    return writeValue(subkey, valueName, REG_SZ, wvalue ? wvalue->c_str() : nullptr,
                      wvalue ? static_cast<DWORD>((wvalue->size() + 1) * sizeof(char16_t)) : 0);
}

Status writeRegDWORD(std::string_view subkey, std::string_view valueName, std::uint32_t value) {
    const DWORD data = value;  // REG_DWORD is little-endian, as x64 is
    return writeValue(subkey, valueName, REG_DWORD, &data, sizeof data);
}
