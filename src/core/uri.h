// branchlet:// links: validation into a LaunchRequest, branch-name
// normalisation, and the steam://run/ link that launches the game.
#pragma once

#include <string>
#include <string_view>

#include "error.h"

// A validated link. AppID: 1 to 10 ASCII digits, as the link gave it.
// Branch: empty (none requested) or 1 to 64 of [A-Za-z0-9._-].
// Args: sanitised launch arguments, no CR, LF or NUL, at most 512 bytes;
// argsCut: whether the link's arguments were longer and cut to those.
struct LaunchRequest {
    std::string AppID;
    std::string Branch;
    std::string Args;
    bool argsCut = false;
};

inline constexpr std::size_t kMaxArgsBytes = 512;

// ^\d{1,10}$ and ^[A-Za-z0-9._-]{1,64}$ over the whole text.
bool appIDPattern(std::string_view text);
bool branchPattern(std::string_view text);

// Trims, parses and validates a link of either shape,
//   branchlet://run/<appid>[/<branch>]  or  branchlet://<appid>[/<branch>],
// with the optional query keys "branch" (wins over the path when not blank)
// and "args". Fails with exactly one of five messages, the first failing
// check deciding; the launch arguments never make it fail. The value of
// "args" is form-decoded, CR and LF become blanks, NUL is removed, white
// space is trimmed from both ends, and the result is cut to its first
// kMaxArgsBytes bytes (a character straddling the cut loses its tail;
// argsCut says so).
Result<LaunchRequest> ParseBranchletURI(std::string_view link);

// Trimmed; the empty name and "default" in any case become "public".
std::string NormalizeBranch(std::string_view name);

// "steam://run/<appid>", or "steam://run/<appid>//<encoded args>/".
std::string BuildSteamRunURI(std::string_view appID, std::string_view args);

// Every byte outside A-Z a-z 0-9 and -_.!~*'();/?:@&=+$,# becomes %XX.
std::string encodeSteamArgs(std::string_view text);
