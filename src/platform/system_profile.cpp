// Reading INI-style profile files, and finding files case-blind.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/disk_file_names.h"
#include "platform/system.h"

namespace win {

namespace {

// An empty path counts as missing without calling stat; any entry stat reaches, file or directory,
// counts as existing.
bool Exists(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

// Returns the first entry, in readdir order, equal to name as strcasecmp judges it, so with two
// case variants the one found depends on directory order; empty when the directory cannot be
// opened or nothing matches.
std::string MatchInDirectory(const std::string& dir, const std::string& name) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return {};
    std::string found;
    while (dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, name.c_str()) == 0) {
            found = e->d_name;
            break;
        }
    }
    closedir(d);
    return found;
}

// Stripping CR lets CR LF lines parse like LF lines; an all-blank string gives an empty one.
std::string Trim(const std::string& s) {
    auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

}  // namespace

std::string FindFileCaseBlind(const std::string& written) {
    std::string path = ExistingDiskFileName(written);
    std::replace(path.begin(), path.end(), '\\', '/');
    if (Exists(path)) return path;
    // Walk the path one level at a time, matching each part case-blind.
    bool absolute = !path.empty() && path[0] == '/';
    // Example: "/Data/Foo.INI" where only "/data/foo.ini" exists: "Data" is missing, so "/" is
    // searched and yields "data", built becomes "/data/", then "Foo.INI" matches "foo.ini". Empty
    // parts from doubled or trailing slashes are skipped.
    std::string built = absolute ? "/" : "";
    std::size_t pos = absolute ? 1 : 0;
    while (pos <= path.size()) {
        std::size_t next = path.find('/', pos);
        std::string part = path.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        if (!part.empty()) {
            std::string candidate = built + part;
            if (!Exists(candidate)) {
                // An empty built means a relative path at its first level, searched in the current
                // directory.
                std::string match = MatchInDirectory(built.empty() ? "." : built, part);
                if (match.empty()) return {};
                candidate = built + match;
            }
            built = candidate;
            if (next != std::string::npos) built += '/';
        }
        if (next == std::string::npos) break;
        pos = next + 1;
    }
    return Exists(built) ? built : std::string();
}

// A section name repeated later is entered again, so its keys are searched too, and the first
// matching key in file order wins.
std::string ProfileStringOfText(std::string_view text, const char* section, const char* key, const char* defaultValue) {
    std::string fallback = defaultValue ? defaultValue : "";
    bool inSection = false;
    std::string listing;  // section names or key names when asked for all of them
    bool anySection = false;
    for (std::size_t position = 0; position < text.size();) {
        std::size_t lineEnd = text.find('\n', position);
        if (lineEnd == std::string_view::npos) lineEnd = text.size();
        std::string t = Trim(std::string(text.substr(position, lineEnd - position)));
        position = lineEnd + 1;
        if (t.empty() || t[0] == ';') continue;
        if (t[0] == '[') {
            auto close = t.find(']');
            std::string name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            if (!section) {
                listing += name;
                listing += '\0';
                anySection = true;
            }
            // With a null section no section is ever entered, so keys are neither listed nor
            // returned.
            inSection = section && strcasecmp(name.c_str(), section) == 0;
            continue;
        }
        if (!inSection) continue;
        auto eq = t.find('=');
        if (eq == std::string::npos) continue;
        std::string k = Trim(t.substr(0, eq));
        if (!key) {
            listing += k;
            listing += '\0';
            anySection = true;
            continue;
        }
        if (strcasecmp(k.c_str(), key) == 0) {
            std::string v = Trim(t.substr(eq + 1));
            // A value wrapped in a matching pair of double or single quotes loses them, e.g. "a b"
            // becomes a b; a lone quote stays.
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                v = v.substr(1, v.size() - 2);
            return v;
        }
    }
    // The listing is returned only when it names something; an empty or missing section gives the
    // default.
    if ((!section || !key) && anySection) return listing;
    return fallback;
}

}  // namespace win
