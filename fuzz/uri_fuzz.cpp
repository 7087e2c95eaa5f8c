// libFuzzer target: every input gets exactly the answer of the table-driven
// parser (tests/link_reference.cpp), request or message, and either becomes
// a request that keeps the LaunchRequest invariants, with a launch link of
// kept characters and %XX escapes only and arguments whose display in the
// question holds only printable ASCII in lines of at most 64 that neither
// start nor end in a blank (refused after parsing when more than 16 lines),
// or is refused with one of the five messages, as valid UTF-8.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "link_reference.h"
#include "question.h"
#include "unicode.h"
#include "uri.h"

namespace {

// Aborts so that libFuzzer takes the input as a crash and keeps it. As it never returns, the code
// after a check may rely on what was checked.
[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "broken invariant: %s\n", what);
    std::abort();
}

bool validUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const unicode::Decoded d = unicode::decodeUtf8(text, i);
        if (!d.valid) return false;
        i += d.size;
    }
    return true;
}

// Upper case only: an escape such as %2f counts as broken.
bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

bool oneOfTheFiveMessages(const std::string& m) {
    auto quotedBetween = [&](std::string_view head, std::string_view tail) {
        // The two extra bytes keep the opening and closing quotes apart: with a head of 23 bytes
        // and a tail of 24, the shortest match has 49, its quotes at 23 and 24. Without them one
        // quote could serve as both.
        return m.size() >= head.size() + tail.size() + 2 && m.starts_with(head) && m.ends_with(tail) &&
               m[head.size()] == '"' && m[m.size() - tail.size() - 1] == '"';
    };
    // A parse message goes on with a reason after the quoted link, so only its start is fixed; the
    // closing quote and colon may stand anywhere in the text.
    return (m.starts_with("invalid URI: parse \"") && m.find("\": ") != std::string::npos) ||
           quotedBetween("unsupported URI scheme ", " (expected branchlet://)") ||
           m == "expected branchlet://run/<appid>?branch=<name>" || quotedBetween("invalid Steam AppID ", "") ||
           quotedBetween("invalid branch name ", " (allowed: letters, numbers, '.', '_', '-')");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string link(reinterpret_cast<const char*>(data), size);
    auto parsed = ParseBranchletURI(link);
    const auto expected = reference::ParseBranchletURI(link);
    if (parsed.has_value() != expected.has_value()) broken("accepted by one parser, refused by the other");
    // Both answers have the same state by now, so either the fields or the messages of both can be
    // read.
    if (parsed ? parsed->AppID != expected->AppID || parsed->Branch != expected->Branch ||
                     parsed->Args != expected->Args || parsed->argsCut != expected->argsCut
               : parsed.error().message != expected.error().message)
        broken("answer differs from the table-driven parser");
    if (!parsed) {
        if (!oneOfTheFiveMessages(parsed.error().message)) broken("unknown message");
        if (!validUtf8(parsed.error().message)) broken("message is not valid UTF-8");
        return 0;
    }
    const LaunchRequest& r = *parsed;
    if (!appIDPattern(r.AppID)) broken("AppID");
    if (!r.Branch.empty() && !branchPattern(r.Branch)) broken("Branch");
    // The explicit length 3 puts the zero byte into the searched set; the literal alone would end
    // before it.
    if (r.Args.size() > kMaxArgsBytes || r.Args.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        broken("Args");

    const std::string shown = displayText(r.Args);
    std::size_t column = 0;
    // Runs one step past the last byte, so that the last line, which no line feed ends, goes
    // through the same checks as the others.
    for (std::size_t i = 0; i <= shown.size();) {
        if (i == shown.size() || shown[i] == '\n') {
            if (column > kDisplayLineWidth) broken("displayed line too long");
            // A column above zero also means that a byte precedes i, so an empty display never
            // reads before its start.
            if (column > 0 && (shown[i - 1] == ' ')) broken("displayed line ends in a blank");
            if (i < shown.size() && (i + 1 == shown.size() || shown[i + 1] == ' ')) broken("displayed line starts badly");
            column = 0;
            ++i;
            continue;
        }
        const unicode::Decoded d = unicode::decodeUtf8(shown, i);
        if (!d.valid || d.cp < 0x20 || d.cp >= 0x7F) broken("displayed character not printable ASCII");
        ++column;
        i += d.size;
    }

    // Line feeds separate lines, so two words with one between them make two lines, and an empty
    // display has none rather than one.
    const std::size_t lines = shown.empty() ? 0 : 1 + static_cast<std::size_t>(std::count(shown.begin(), shown.end(), '\n'));
    if (displayLineCount(r.Args) != lines) broken("display line count");
    if (argumentsRefusal(r).has_value() != (lines > kArgumentLinesLimit)) broken("arguments refusal");

    const std::string launch = BuildSteamRunURI(r.AppID, r.Args);
    const std::string head = "steam://run/" + r.AppID;
    if (!launch.starts_with(head)) broken("launch link head");
    static constexpr std::string_view kKept = "-_.!~*'();/?:@&=+$,#";
    for (std::size_t i = head.size(); i < launch.size(); ++i) {
        const char c = launch[i];
        if (c == '%') {
            // The length is tested first, so a '%' in the last two bytes is broken and nothing is
            // read past the end.
            if (i + 2 >= launch.size() || !isHex(launch[i + 1]) || !isHex(launch[i + 2])) broken("escape");
            i += 2;
        } else if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     kKept.find(c) != std::string_view::npos)) {
            broken("unencoded byte in launch link");
        }
    }
    return 0;
}
