#include "uri.h"

#include "unicode.h"
#include "urlparse.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlnum(char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

constexpr std::string_view kKeptPunctuation = "-_.!~*'();/?:@&=+$,#";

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
    auto parsed = parseURI(unicode::trimSpace(link));
    if (!parsed) return fail("invalid URI: " + parsed.error().message);
    const ParsedURI& uri = *parsed;

    if (!unicode::equalFold(uri.scheme, "branchlet"))
        return fail("unsupported URI scheme " + quote(uri.scheme) + " (expected branchlet://)");

    const std::vector<std::string> segments = splitNonEmpty(uri.path, '/');
    std::string appID, pathBranch;
    if (unicode::toLower(uri.host) == "run" && !segments.empty()) {
        appID = segments[0];
        if (segments.size() > 1) pathBranch = segments[1];
    } else {
        if (!appIDPattern(uri.host)) return fail("expected branchlet://run/<appid>?branch=<name>");
        appID = uri.host;
        if (!segments.empty()) pathBranch = segments[0];
    }
    if (!appIDPattern(appID)) return fail("invalid Steam AppID " + quote(appID));

    const QueryValues query = parseQuery(uri.rawQuery);
    std::string branch(unicode::trimSpace(queryValue(query, "branch")));
    if (branch.empty()) branch = unicode::trimSpace(pathBranch);
    if (!branch.empty() && !branchPattern(branch))
        return fail("invalid branch name " + quote(branch) + " (allowed: letters, numbers, '.', '_', '-')");

    return LaunchRequest{std::move(appID), std::move(branch), sanitizeArgs(queryValue(query, "args"))};
}

std::string sanitizeArgs(std::string_view text) {
    std::string cleaned;
    cleaned.reserve(text.size());
    for (char c : text) {
        if (c == '\r' || c == '\n')
            cleaned.push_back(' ');
        else if (c != '\0')
            cleaned.push_back(c);
    }
    std::string out(unicode::trimSpace(cleaned));
    // The limit counts bytes: a character straddling it loses its tail.
    if (out.size() > kMaxArgsBytes) out.resize(kMaxArgsBytes);
    return out;
}

std::string NormalizeBranch(std::string_view name) {
    std::string_view trimmed = unicode::trimSpace(name);
    if (trimmed.empty() || unicode::equalFold(trimmed, "default")) return "public";
    return std::string(trimmed);
}

std::vector<std::string> splitNonEmpty(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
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
