// The shared table of links, tests/link_cases.tsv: what the exe makes of
// each link, byte for byte, refusals included. The link page's browser test
// runs the same table through the WebAssembly build of the same code, so
// both builds are held to the same bytes.
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "link_preview.h"

namespace {

// Cells are written with \\ \t \n \r \xHH and \[N:text], which repeats the
// decoded text N times (nesting allowed), so that any byte and any size of
// link can stand in one line. Anything else after a backslash is an error.
class CellDecoder {
public:
    explicit CellDecoder(std::string_view cell) : cell_(cell) {}

    std::string decode(bool nested = false) {
        std::string out;
        while (pos_ < cell_.size()) {
            const char c = cell_[pos_++];
            if (c == ']' && nested) return out;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (pos_ >= cell_.size()) return error("backslash at the end");
            const char e = cell_[pos_++];
            switch (e) {
                case '\\': out.push_back('\\'); break;
                case 't': out.push_back('\t'); break;
                case 'n': out.push_back('\n'); break;
                case 'r': out.push_back('\r'); break;
                case 'x': {
                    if (pos_ + 2 > cell_.size()) return error("short \\x");
                    out.push_back(static_cast<char>(std::stoi(std::string(cell_.substr(pos_, 2)), nullptr, 16)));
                    pos_ += 2;
                    break;
                }
                case '[': {
                    const std::size_t colon = cell_.find(':', pos_);
                    if (colon == std::string_view::npos) return error("\\[ without count");
                    const std::size_t times = std::stoul(std::string(cell_.substr(pos_, colon - pos_)));
                    pos_ = colon + 1;
                    const std::string piece = decode(true);
                    for (std::size_t i = 0; i < times; ++i) out += piece;
                    break;
                }
                default: return error(std::string("unknown escape \\") + e);
            }
        }
        if (nested) return error("\\[ without ]");
        return out;
    }

    const std::string& failure() const { return failure_; }

private:
    std::string error(std::string what) {
        if (failure_.empty()) failure_ = std::move(what);
        pos_ = cell_.size();
        return {};
    }

    std::string_view cell_;
    std::size_t pos_ = 0;
    std::string failure_;
};

struct LinkCase {
    int line = 0;
    std::string name;
    std::vector<std::string> cells;  // link, "accepted" or "refused", then the expected fields
};

std::string casesPath() {
#ifdef _WIN32
    // Under wine the Linux file system is drive Z:.
    return "Z:" LINK_CASES_FILE;
#else
    return LINK_CASES_FILE;
#endif
}

std::vector<LinkCase> loadCases() {
    // The path is UTF-8; on Windows a narrow path would be read in the ANSI
    // code page, so the file is opened by its UTF-16 name there.
    const std::string path = casesPath();
    std::ifstream file(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary);
    EXPECT_TRUE(file) << "cannot open " << casesPath();
    std::vector<LinkCase> cases;
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        if (line.empty() || line[0] == '#') continue;
        LinkCase c;
        c.line = number;
        const std::size_t nameEnd = line.find('\t');
        c.name = line.substr(0, nameEnd);
        // Every tab starts a cell, so a trailing empty cell counts too.
        for (std::size_t start = nameEnd; start != std::string::npos;) {
            const std::size_t end = line.find('\t', start + 1);
            const std::string_view cell = std::string_view(line).substr(start + 1, end - start - 1);
            CellDecoder decoder(cell);
            c.cells.push_back(decoder.decode());
            EXPECT_EQ(decoder.failure(), "") << "line " << number << ": " << cell.substr(0, 80);
            start = end;
        }
        cases.push_back(std::move(c));
    }
    return cases;
}

// The cells of an accepted row, after the link and the verdict.
enum Column : std::size_t {
    kAppID = 2,
    kBranch,
    kArgs,
    kLaunchLink,
    kQuestion,
    kQuestionOnBranch,
    kBranchTold,
    kWaits,
    kArgsCut,
    kArgsShown,
    kAcceptedCells
};

// A yes/no cell: its word, or empty.
bool flag(const std::string& cell, std::string_view word) {
    EXPECT_TRUE(cell.empty() || cell == word) << "a cell of \"" << word << "\" or empty, not " << cell;
    return cell == word;
}

void checkCase(const LinkCase& c) {
    ASSERT_GE(c.cells.size(), 2u);
    // A link is refused by the parser, or after it for arguments too long
    // to show in full; both before Steam is touched.
    const auto preview = previewLink(c.cells[0]);
    if (c.cells[1] == "refused") {
        ASSERT_EQ(c.cells.size(), 3u);
        ASSERT_FALSE(preview.has_value()) << preview->appID << " " << preview->branch;
        EXPECT_EQ(preview.error().message, c.cells[2]);
        return;
    }
    ASSERT_EQ(c.cells[1], "accepted");
    ASSERT_EQ(c.cells.size(), kAcceptedCells);
    ASSERT_TRUE(preview.has_value()) << preview.error().message;
    EXPECT_EQ(preview->appID, c.cells[kAppID]);
    EXPECT_EQ(preview->branch, c.cells[kBranch]);
    EXPECT_EQ(preview->branchTold, c.cells[kBranchTold]);
    EXPECT_EQ(preview->args, c.cells[kArgs]);
    EXPECT_EQ(preview->argsCut, flag(c.cells[kArgsCut], "cut"));
    EXPECT_EQ(preview->argsShown, c.cells[kArgsShown]);
    // The game on another branch, or the only plan without a branch.
    EXPECT_EQ(preview->elsewhere.launchLink, c.cells[kLaunchLink]);
    EXPECT_EQ(preview->elsewhere.question, c.cells[kQuestion]);
    EXPECT_EQ(preview->elsewhere.branchToSet, c.cells[kBranchTold]);
    EXPECT_EQ(preview->elsewhere.settle, flag(c.cells[kWaits], "settle"));
    // The game already on the requested branch: nothing is set, nothing
    // waited for, the same game launched.
    ASSERT_EQ(preview->alreadyOn.has_value(), !c.cells[kBranch].empty());
    if (!preview->alreadyOn) {
        EXPECT_EQ(c.cells[kQuestionOnBranch], "");
        return;
    }
    EXPECT_EQ(preview->alreadyOn->question, c.cells[kQuestionOnBranch]);
    EXPECT_EQ(preview->alreadyOn->branchToSet, "");
    EXPECT_FALSE(preview->alreadyOn->settle);
    EXPECT_EQ(preview->alreadyOn->launchLink, c.cells[kLaunchLink]);
}

TEST(LinkTable, EveryLinkGivesTheExpectedRequestOrRefusal) {
    const std::vector<LinkCase> cases = loadCases();
    ASSERT_FALSE(cases.empty());
    for (const LinkCase& c : cases) {
        SCOPED_TRACE("line " + std::to_string(c.line) + ": " + c.name);
        checkCase(c);
    }
}

}  // namespace
