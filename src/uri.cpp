#include "uri.h"

#include <algorithm>

#include "text.h"
#include "unicode.h"
#include "urlparse.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlnum(char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

constexpr std::string_view kKeptPunctuation = "-_.!~*'();/?:@&=+$,#";

// sanitizeArgs on a text the caller gives up: cleaned where it lies.
std::string sanitized(std::string text) {
    std::size_t n = 0;
    for (char c : text) {
        if (c == '\r' || c == '\n')
            text[n++] = ' ';
        else if (c != '\0')
            text[n++] = c;
    }
    text.resize(n);
    const std::string_view trimmed = unicode::trimSpace(text);
    const std::size_t begin = static_cast<std::size_t>(trimmed.data() - text.data());
    // The limit counts bytes: a character straddling it loses its tail.
    text.resize(begin + std::min(trimmed.size(), kMaxArgsBytes));
    text.erase(0, begin);
    return text;
}

}  // namespace

bool appIDPattern(std::string_view text) {
    if (text.empty() || text.size() > 10) return false;
    for (char c : text)
        if (!isDigit(c)) return false;
    return true;
}

bool branchPattern(std::string_view text) {
    if (text.empty() || text.size() > 64) return false;
    for (char c : text)
        if (!isAlnum(c) && c != '.' && c != '_' && c != '-') return false;
    return true;
}

Result<LaunchRequest> ParseBranchletURI(std::string_view link) {
    auto parsed = parseURI(unicode::trimSpace(link), "invalid URI: ");
    if (!parsed) return fail(std::move(parsed.error().message));
    const ParsedURI& uri = *parsed;

    if (!unicode::equalFold(uri.scheme, "branchlet"))
        return fail("unsupported URI scheme " + quote(unicode::toLower(uri.scheme)) + " (expected branchlet://)");

    // Only the first two segments can matter; the rest of the path is
    // never copied.
    std::string segments[2];
    const std::size_t count = pathSegments(uri.path, segments);
    // A host holds an escape only for a byte outside ASCII: never "run" or
    // an AppID, but decoded all the same, so that the rules see its text.
    std::string decodedHost;
    const std::string_view host =
        uri.host.find('%') == std::string_view::npos ? uri.host : (decodedHost = hostText(uri.host));
    std::string appID, &pathBranch = segments[1];
    if (count > 0 && unicode::equalLower(host, "run")) {
        appID = std::move(segments[0]);
    } else {
        if (!appIDPattern(host)) return fail("expected branchlet://run/<appid>?branch=<name>");
        appID = host;
        pathBranch = std::move(segments[0]);
    }
    if (!appIDPattern(appID)) return fail("invalid Steam AppID " + quote(appID));

    // Most links have no query: nothing to look up, nothing to clean.
    const bool hasQuery = !uri.rawQuery.empty();
    std::string branch;
    if (hasQuery) branch = unicode::trimSpace(queryValue(uri.rawQuery, "branch"));
    if (branch.empty()) branch = unicode::trimSpace(pathBranch);
    if (!branch.empty() && !branchPattern(branch))
        return fail("invalid branch name " + quote(branch) + " (allowed: letters, numbers, '.', '_', '-')");

    return LaunchRequest{std::move(appID), std::move(branch),
                         hasQuery ? sanitized(queryValue(uri.rawQuery, "args")) : std::string()};
}

std::string sanitizeArgs(std::string_view text) { return sanitized(std::string(text)); }

std::string NormalizeBranch(std::string_view name) {
    std::string_view trimmed = unicode::trimSpace(name);
    if (trimmed.empty() || unicode::equalFold(trimmed, "default")) return "public";
    return std::string(trimmed);
}

std::string BuildSteamRunURI(std::string_view appID, std::string_view args) {
    std::string link = "steam://run/";
    link += appID;
    if (!args.empty()) {
        link += "//";
        link += encodeSteamArgs(args);
        link += '/';
    }
    return link;
}

std::string encodeSteamArgs(std::string_view text) {
    static constexpr char kUpperHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (isAlnum(c) || kKeptPunctuation.find(c) != std::string_view::npos) {
            out.push_back(c);
        } else {
            const auto b = static_cast<unsigned char>(c);
            out.push_back('%');
            out.push_back(kUpperHex[b >> 4]);
            out.push_back(kUpperHex[b & 0xF]);
        }
    }
    return out;
}
