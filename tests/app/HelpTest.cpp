/*
 * Checks the help pages in three ways. FindHelpIndex is given a program folder and returns the
 * index page of either a harborlight-help folder beside it or share/harborlight/help under its
 * parent; when neither exists it returns an empty string. Every html page of the build tree's help
 * is scanned with regular expressions for references, anchors and script. Each shortcut of the
 * main menu must appear in commands.html as a table row of kbd keys.
 */
#include "app/HelpPages.h"
#include "resources/Menus.h"
#include "resources/ResourceIds.h"

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace hl {
namespace {

namespace fs = std::filesystem;

// Creates the parent folders first because ofstream opens no missing folder. The default text is a
// minimal page, since only the file's presence matters.
void WriteFile(const fs::path& path, const std::string& text = "<html></html>") {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Returns the whole file as one string; a file that cannot be opened yields an empty string.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(HelpPages, FoundBesideTheProgramOrUnderItsPrefix) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const fs::path root = tmp.path().toStdString();
    const fs::path build = root / "build";
    const fs::path prefix = root / "opt" / "hl";
    WriteFile(build / "harborlight-help" / "index.html");
    WriteFile(prefix / "share" / "harborlight" / "help" / "index.html");
    // The program folder here is prefix/bin, so the help is found under
    // prefix/share/harborlight/help rather than beside the program.
    fs::create_directories(prefix / "bin");
    // A bin folder with neither layout around it, which must give an empty result.
    fs::create_directories(root / "empty" / "bin");
    // A folder of that name without its index page is no help.
    fs::create_directories(root / "noindex" / "harborlight-help");

    EXPECT_EQ(FindHelpIndex(build.string()), (build / "harborlight-help" / "index.html").string());
    EXPECT_EQ(FindHelpIndex((prefix / "bin").string()),
              (prefix / "share" / "harborlight" / "help" / "index.html").string());
    EXPECT_EQ(FindHelpIndex((root / "empty" / "bin").string()), "");
    EXPECT_EQ(FindHelpIndex((root / "noindex").string()), "");
    // A folder that does not exist and an empty path both give an empty result, not an error.
    EXPECT_EQ(FindHelpIndex((root / "missing").string()), "");
    EXPECT_EQ(FindHelpIndex(""), "");
}

// Every page of the help as the build tree holds it: each link and picture leads to a file
// of the help (and to an anchor of it that exists), and no page runs a script.
TEST(HelpPages, EveryLinkOfTheHelpLeadsToAFileOfIt) {
    const fs::path help = fs::path(HL_APP_DIR) / "harborlight-help";
    ASSERT_TRUE(fs::is_regular_file(help / "index.html"));
    // Captures only double-quoted href or src values, in any letter case. For example,
    // href="keys.html#copy" captures keys.html#copy.
    const std::regex reference(R"re((?:href|src)\s*=\s*"([^"]*)")re", std::regex::icase);
    const std::regex anchor(R"re(\sid\s*=\s*"([^"]*)")re", std::regex::icase);
    // A script tag, a javascript: URL or any on-event attribute such as onclick= counts as script.
    const std::regex script(R"(<script|javascript:|\son[a-z]+\s*=)", std::regex::icase);
    int pages = 0;
    int links = 0;
    for (const auto& entry : fs::recursive_directory_iterator(help)) {
        if (entry.path().extension() != ".html") {
            continue;
        }
        ++pages;
        const std::string page = ReadFile(entry.path());
        const std::string name = fs::relative(entry.path(), help).string();
        EXPECT_FALSE(std::regex_search(page, script)) << name;
        for (auto it = std::sregex_iterator(page.begin(), page.end(), reference);
             it != std::sregex_iterator(); ++it) {
            const std::string target = (*it)[1];
            // rfind with position 0 is a starts-with test, so only these absolute schemes are
            // skipped.
            if (target.rfind("https://", 0) == 0 || target.rfind("http://", 0) == 0 ||
                target.rfind("mailto:", 0) == 0) {
                continue; // outside the help; the pages read without them
            }
            ++links;
            const size_t hash = target.find('#');
            // With no '#', hash is npos and substr keeps the whole target.
            const std::string file = target.substr(0, hash);
            // A target such as "#top" has an empty file part and points into the same page.
            const fs::path resolved =
                file.empty() ? entry.path() : entry.path().parent_path() / file;
            ASSERT_TRUE(fs::is_regular_file(resolved)) << name << " -> " << target;
            // The canonical path taken relative to the help folder starts with ".." only when the
            // target lies outside it. For example, "../x.html" from index.html would fail here.
            EXPECT_EQ(fs::relative(fs::weakly_canonical(resolved), help).string().rfind("..", 0),
                      std::string::npos)
                << name << " -> " << target << " leaves the help";
            // A bare trailing '#' names no anchor, so it is not looked up.
            if (hash != std::string::npos && hash + 1 < target.size()) {
                const std::string wanted = target.substr(hash + 1);
                const std::string linked = ReadFile(resolved);
                std::set<std::string> ids;
                for (auto id = std::sregex_iterator(linked.begin(), linked.end(), anchor);
                     id != std::sregex_iterator(); ++id) {
                    ids.insert((*id)[1]);
                }
                EXPECT_TRUE(ids.count(wanted) > 0) << name << " -> " << target;
            }
        }
    }
    // Keeps the test from passing vacuously when no page or link was found.
    EXPECT_GT(pages, 0);
    EXPECT_GT(links, 0);
}

// Every keyboard shortcut of the main menu is listed among the help's keys, as the keys
// the user presses ("Ctrl+Shift+E" as <kbd>Ctrl</kbd>+<kbd>Shift</kbd>+<kbd>E</kbd>).
TEST(HelpPages, ListEveryShortcutOfTheMainMenu) {
    const std::string keys = ReadFile(fs::path(HL_APP_DIR) / "harborlight-help" / "commands.html");
    ASSERT_FALSE(keys.empty());
    const MenuResource* menu = FindMenu(IDR_MAIN_MENU);
    ASSERT_NE(menu, nullptr);
    int shortcuts = 0;
    for (const MenuPopup& popup : menu->popups) {
        for (const MenuItem& item : popup.items) {
            if (item.shortcut == nullptr) {
                continue;
            }
            ++shortcuts;
            std::string html;
            std::stringstream parts(item.shortcut);
            // For example, "Ctrl+Shift+E" splits into three parts and becomes
            // <kbd>Ctrl</kbd>+<kbd>Shift</kbd>+<kbd>E</kbd>; only the first part gets no leading
            // '+'.
            for (std::string part; std::getline(parts, part, '+');) {
                html += (html.empty() ? "" : "+") + std::string("<kbd>") + part + "</kbd>";
            }
            // The keys must open a table row's first cell, not merely appear anywhere in the page.
            EXPECT_NE(keys.find("<tr><td>" + html + "</td>"), std::string::npos) << item.shortcut;
        }
    }
    // At least four shortcuts must have been checked, so the loop cannot pass by finding none.
    EXPECT_GE(shortcuts, 4);
    // F10 is checked on its own as a single-key row.
    EXPECT_NE(keys.find("<tr><td><kbd>F10</kbd></td>"), std::string::npos);
}

} // namespace
} // namespace hl
