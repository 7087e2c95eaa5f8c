/*
 * Reads and writes single values under the current user's registry key, converting UTF-8 to UTF-16
 * on the way in and text back on the way out. Both readers open their key through one helper,
 * while the writer creates its key when missing. A UniqueKey owns each opened key, so early
 * returns need no cleanup of their own. Failures become messages holding the Windows code in
 * decimal.
 */
#include "registry_windows.h"

#include <windows.h>

#include <vector>

#include "handle_windows.h"
#include "lazy_windows.h"
#include "wide_windows.h"

namespace {

// A missing key, for example, ends its message with 2, the value of ERROR_FILE_NOT_FOUND.
std::string code(LSTATUS r) { return std::to_string(static_cast<unsigned long>(r)); }

// Opens HKCU\subkey for reading; the subkey is converted before the open.
Result<UniqueKey> openForRead(std::string_view subkey) {
    auto wsub = toUtf16(subkey);
    if (!wsub) return fail("invalid argument");
    HKEY key = nullptr;
    const LSTATUS r = lazy::RegOpenKeyExW(HKEY_CURRENT_USER, wide(*wsub), 0, KEY_READ, &key);
    if (r != ERROR_SUCCESS) return fail("RegOpenKeyExW(" + std::string(subkey) + ") failed: " + code(r));
    return UniqueKey(key);
}

}  // namespace

Result<std::string> readRegString(std::string_view subkey, std::string_view valueName) {
    auto key = openForRead(subkey);
    if (!key) return std::unexpected(key.error());
    // The empty name asks for the default value through an empty string.
    const auto wname = toUtf16(valueName);
    if (!wname) return fail("invalid argument");

    DWORD type = 0, size = 0;
    // The first query passes no buffer and only learns the size in bytes. Empty data succeeds with
    // size 0, which is why that case reports code 0.
    LSTATUS r = lazy::RegQueryValueExW(key->get(), wide(*wname), nullptr, &type, nullptr, &size);
    if (r != ERROR_SUCCESS || size == 0)
        return fail("RegQueryValueExW(" + std::string(valueName) + ") failed: " + code(r));

    // One unit more than the data needs, zero-filled, so the text always
    // ends in a NUL even when the stored data lacks one.
    std::vector<wchar_t> buffer(size / 2 + 1, L'\0');
    // size still holds the first query's byte count: 8 bytes give 5 units, of which this call may
    // fill 4. A value that grew in between fails here instead of being cut.
    r = lazy::RegQueryValueExW(key->get(), wide(*wname), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
    if (r != ERROR_SUCCESS) return fail("RegQueryValueExW(" + std::string(valueName) + ") read failed: " + code(r));

    // The text ends at the first NUL, so whatever the data holds after it is dropped.
    std::size_t length = 0;
    while (length < buffer.size() && buffer[length] != L'\0') ++length;
    return narrow(buffer.data(), length);
}

Result<std::uint32_t> readRegDWORD(std::string_view subkey, std::string_view valueName) {
    auto key = openForRead(subkey);
    if (!key) return std::unexpected(key.error());
    const auto wname = toUtf16(valueName);
    if (!wname) return fail("invalid argument");

    DWORD type = 0, data = 0, size = sizeof data;
    const LSTATUS r =
        lazy::RegQueryValueExW(key->get(), wide(*wname), nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
    // The type needs its own test, because another type with at most 4 bytes of data is also read
    // successfully.
    if (r != ERROR_SUCCESS || type != REG_DWORD)
        return fail("RegQueryValueExW(" + std::string(valueName) + ") failed: " + code(r));
    return static_cast<std::uint32_t>(data);
}

Status writeRegString(std::string_view subkey, std::string_view valueName, std::string_view value) {
    const auto wsub = toUtf16(subkey);
    if (!wsub) return fail("invalid argument");
    HKEY raw = nullptr;
    const LSTATUS created = lazy::RegCreateKeyExW(HKEY_CURRENT_USER, wide(*wsub), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                                  KEY_WRITE, nullptr, &raw, nullptr);
    if (created != ERROR_SUCCESS) return fail("RegCreateKeyExW(" + std::string(subkey) + ") failed: " + code(created));
    // Takes ownership at once, so the failed conversions below still close the key.
    UniqueKey key(raw);

    // Stays unset for the empty name, and the null pointer then passed selects the key's default
    // value.
    std::optional<std::u16string> wname;
    if (!valueName.empty()) {
        wname = toUtf16(valueName);
        if (!wname) return fail("invalid argument");
    }
    const auto wvalue = toUtf16(value);
    if (!wvalue) return fail("invalid argument");

    // REG_SZ data includes its terminating NUL: 2 bytes per unit, NUL included.
    const DWORD bytes = static_cast<DWORD>((wvalue->size() + 1) * sizeof(wchar_t));
    const LSTATUS r = lazy::RegSetValueExW(key.get(), wname ? wide(*wname) : nullptr, 0, REG_SZ,
                                           reinterpret_cast<const BYTE*>(wvalue->c_str()), bytes);
    if (r != ERROR_SUCCESS) return fail("RegSetValueExW(" + std::string(valueName) + ") failed: " + code(r));
    return {};
}
