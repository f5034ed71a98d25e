// SPDX-License-Identifier: GPL-3.0-or-later
// Mask matching of names and folder paths, and the attribute test.
#include "search/zqSearchFiles.h"

#include <gtest/gtest.h>

namespace {

using zq::AttributesMatch;
using zq::MatchesMask;
using zq::TzqFileAttributes;

struct MaskCase {
    const char* name;
    const char* mask;
    bool expected;
};

TEST(MatchesMask, Table) {
    const MaskCase cases[] = {
        // empty mask and the lone star match everything
        {"anything.txt", "", true},
        {"", "", true},
        {"anything.txt", "*", true},
        {"", "*", true},
        {"", "**", true},
        {"", "a", false},
        // the last literal is tied to the end only after a star
        {"Notes.TXT", "*.txt", true},
        {"notes.txt.bak", "*.txt", false},
        {"notes.txt", "*.TXT", true},
        {".txt", "*.txt", true},
        // without a star the mask is a prefix
        {"notebook.doc", "note", true},
        {"notebook.doc", "*note", false},
        {"README.TXT", "readme", true},
        {"readm", "readme", false},
        {"xnote", "note", false},
        // "?" stands for itself
        {"a?c.txt", "a?c", true},
        {"abc.txt", "a?c", false},
        {"axc", "a?c", false},
        {"what?", "*?", true},
        {"what", "*?", false},
        // the first literal is tied to the start
        {"abc", "b*", false},
        {"abc", "a*", true},
        {"abc", "*b*", true},
        {"abc", "*c", true},
        {"abc", "a*c", true},
        {"ac", "a*c", true},
        {"abcbd", "a*b*d", true},
        {"abc", "a*b*c*d", false},
        {"abc", "abc**", true},
        // literals between stars take their first occurrence and do not
        // overlap the part tied to the end
        {"xaby", "*ab*b", false},
        {"xabyb", "*ab*b", true},
        {"aXa", "*a", true},
        {"abab", "a*ab", true},
        {"ab", "a*b*b", false},
        // folder masks against whole paths
        {"/p/src", "*/src", true},
        {"/p/SRC", "*/src", true},
        {"/p/src/util", "*/src", false},
        {"/p/lib", "*/src", false},
        {"/p/src/util", "*/src*", true},
        {"/p/srcs", "*/src*", true},
        {"/p/lib/x", "*/src*", false},
        {"/p/src", "/p", true}, // a prefix without a star
        // full Unicode upper case
        {"ä.txt", "Ä*", true},
        {"Ä.TXT", "*ä.txt", true},
        {"straße", "STRASSE", true},
        {"STRASSE", "straße", true},
        {"ß", "ss", true},
        {"SS", "*ß", true},
        {"Straßenbahn.doc", "*SSENBAHN*", true},
        {"Ölung", "öl", true},
        {"ölung", "Ä", false},
        {"Ölung", "*o*", false},
        // names that are not UTF-8 are compared byte by byte where undecodable
        {"\xff.txt", "*.TXT", true},
        {"\xff\xfe", "\xff", true},
        {"\xfe", "\xff", false},
        {"\xff\xc3\xa4", "\xff\xc3\x84", true}, // \xff then ä, \xff then Ä
        {"ä\xff", "Ä*", true},
    };
    // The second pass meets masks whose upper case was worked out before.
    for (int pass = 0; pass < 2; ++pass) {
        for (const MaskCase& c : cases)
            EXPECT_EQ(MatchesMask(c.name, c.mask), c.expected)
                << "name \"" << c.name << "\" mask \"" << c.mask << "\" pass " << pass;
    }
}

TEST(AttributesMatch, EachModeTestsItsOwnBit) {
    using zq::faArchiveBit;
    using zq::faBoth;
    using zq::faHiddenBit;
    using zq::faNo;
    using zq::faReadOnlyBit;
    using zq::faSystemBit;
    using zq::faYes;

    struct Case {
        TzqFileAttributes filter;
        std::uint32_t attr;
        bool expected;
    };
    const Case cases[] = {
        {{}, 0, true},
        {{}, 0xFFFFFFFFu, true},
        {{faYes, faBoth, faBoth, faBoth}, faArchiveBit, true},
        {{faYes, faBoth, faBoth, faBoth}, faReadOnlyBit | faHiddenBit | faSystemBit, false},
        {{faNo, faBoth, faBoth, faBoth}, faArchiveBit, false},
        {{faBoth, faYes, faBoth, faBoth}, faReadOnlyBit, true},
        {{faBoth, faNo, faBoth, faBoth}, faReadOnlyBit | faArchiveBit, false},
        {{faBoth, faBoth, faYes, faBoth}, faHiddenBit, true},
        {{faBoth, faBoth, faNo, faBoth}, faHiddenBit | faArchiveBit, false},
        {{faBoth, faBoth, faNo, faBoth}, faArchiveBit, true},
        {{faBoth, faBoth, faBoth, faYes}, faSystemBit, true},
        {{faBoth, faBoth, faBoth, faNo}, faSystemBit, false},
        // all four must pass
        {{faYes, faNo, faNo, faNo}, faArchiveBit, true},
        {{faYes, faNo, faNo, faNo}, faArchiveBit | faSystemBit, false},
        {{faYes, faYes, faYes, faYes}, faArchiveBit | faReadOnlyBit | faHiddenBit, false},
        {{faYes, faYes, faYes, faYes},
         faArchiveBit | faReadOnlyBit | faHiddenBit | faSystemBit,
         true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(AttributesMatch(cases[i].filter, cases[i].attr), cases[i].expected)
            << "case " << i;
}

} // namespace
