// SPDX-License-Identifier: GPL-3.0-or-later
// The companion's walk in-process, where a test can act between two entries:
// a folder swapped for a link while the walk is below it.
#include "cli/Walk.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(CliWalk, AFolderSwappedForALinkAboveTheWalkIsNeverEntered) {
    // Deep below P, P is swapped for a link to a folder outside the start
    // folder: no hit and no folder comes from there, with one thread and with
    // several, and the walk goes on with the rest of the start folder.
    for (const bool withText : {false, true}) {
        for (const int threads : {1, 3}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, text " << withText);
            const testsupport::SwapTree t;
            cli::TCliCriteria criteria;
            criteria.StartFolder = t.Root();
            if (withText)
                criteria.Criteria.Text = QStringLiteral("x");
            cli::TWalk walk(criteria);
            walk.Threads = threads;
            std::vector<std::string> seen;
            walk.OnFolder = [&](const std::string& folder) { seen.push_back(folder); };
            walk.OnHit = [&](const cli::THit& hit) {
                seen.push_back(hit.Path);
                if (hit.Path.size() > 8 && hit.Path.ends_with(testsupport::SwapTree::DeepName))
                    t.Swap(true);
            };
            ASSERT_TRUE(walk.Run());
            for (const std::string& path : seen)
                EXPECT_EQ(path.find("outside"), std::string::npos) << path;
            EXPECT_EQ(std::count(seen.begin(), seen.end(), t.Root() + "/z.txt"), 1);
        }
    }
}

} // namespace

namespace {

TEST(CliCriteria, BlankMasksMeanNothing) {
    // As in the window: an empty or blank mask is no mask, so --exclude ''
    // does not exclude every name.
    struct Case {
        std::vector<std::string> args;
        cli::TMaskLists masks;
    };
    const Case cases[] = {
        {{"--include", "", "/"}, {}},
        {{"--exclude", "  ", "--exclude", "*.log", "/"}, {{{}, {"*.log"}, {}, {}}}},
        {{"--dir-include", "\t", "--dir-exclude", "", "/"}, {}},
        {{"--include", "*.txt", "--include", "", "/"}, {{{"*.txt"}, {}, {}, {}}}},
    };
    for (const Case& c : cases) {
        QString error;
        const auto options = cli::ParseArguments(c.args, error);
        ASSERT_TRUE(options) << error.toStdString();
        const auto criteria = cli::ResolveCriteria(*options, nullptr, error);
        ASSERT_TRUE(criteria) << error.toStdString();
        EXPECT_EQ(criteria->Masks, c.masks) << c.args[1];
    }
}

} // namespace
