/*
 * Matches settings keys without regard to case and reads numbers and yes/no values, with a
 * fallback when a value is not a number.
 */
#include "ui/settings_keys.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <strings.h>

namespace kq5 {

// A section's reader asks for each key after many names: most differ in their first letter.
bool SettingsKeyIs(const std::string& key, const char* name)
{
    const auto first = static_cast<unsigned char>(key.c_str()[0]), wanted = static_cast<unsigned char>(name[0]);
    const auto folded = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
    // Only ASCII first letters are folded here; a non-ASCII one goes on to the full comparison.
    if (first < 0x80 && wanted < 0x80 && folded(first) != folded(wanted)) return false;
    return strcasecmp(key.c_str(), name) == 0;
}

bool SettingsKeyStartsWith(const std::string& key, const char* prefix)
{
    const std::size_t n = std::char_traits<char>::length(prefix);
    return key.size() >= n && strncasecmp(key.c_str(), prefix, n) == 0;
}

bool SettingsYes(const std::string& value)
{
    if (SettingsKeyIs(value, "Yes")) return true;
    // "Yes" in any case is true; otherwise any nonzero number, so "No" is false.
    return SettingsNumber(value, 0) != 0;
}

long long SettingsNumber(const std::string& value, long long fallback)
{
    const char* begin = value.c_str();
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(begin, &end, 10);
    // Trailing text is ignored, so "12px" gives 12; errno is cleared first because strtoll sets it
    // only on overflow.
    if (end == begin || errno == ERANGE) return fallback;
    return v;
}

}  // namespace kq5
