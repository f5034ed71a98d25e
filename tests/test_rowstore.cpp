// SPDX-License-Identifier: GPL-3.0-or-later
// The row store on its own, with no Qt model and no application object: texts,
// image indexes and sort keys stay together through adds, removals, reorders
// and clears; rows beyond a block; reuse of memory.
#include "results/RowStore.h"
#include "results/RowText.h"
#include "results/Sort.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

using results::TRowStore;

// Feeds rows into the store, changes them, and keeps a plain vector of the rows that should be
// there as the measure. Sample makes rows that can be told apart, and ExpectRows compares their
// fields and sort keys after adds, a reorder and removals. Other tests look at memory: text
// addresses show where a row was put and whether a block or a lent buffer was used again. German
// returns one static format, so the store can go on referring to it and its address can be
// compared.
results::TDateFormat& German() {
    static results::TDateFormat format(QLocale(QLocale::German, QLocale::Germany),
                                       QStringLiteral("dd.MM.yyyy"), QStringLiteral("HH:mm:ss"));
    return format;
}

/// Row i of a list whose rows differ in every field; every seventh date
/// cannot be read.
TRowStore::Row Sample(int i, std::size_t captionBytes = 0) {
    std::string caption = "/daten/" + std::to_string(i) + ".txt";
    // The padding goes in behind the leading slash, so the number stays at the end: for i = 5 and
    // 200 bytes, 188 letters come before "daten/5.txt".
    if (caption.size() < captionBytes)
        caption.insert(1, captionBytes - caption.size(), 'p');
    // Runs from 10 to 27, so it has the two digits that dd wants and is a real day of December.
    const std::string day = std::to_string(10 + i % 18);
    const std::string date = i % 7 == 0 ? "gestern" : day + ".12.2023 18:05:09";
    return {caption, std::to_string(i * 1000 + 3), date, i % 9};
}

/// Checks every row of the store against the rows it should hold.
void ExpectRows(const TRowStore& store, const std::vector<TRowStore::Row>& expected) {
    // A fatal failure ends only this helper; here it stops before the loop could index past the
    // expected rows.
    ASSERT_EQ(store.Count(), static_cast<int>(expected.size()));
    for (int i = 0; i < store.Count(); ++i) {
        const TRowStore::Row& want = expected[static_cast<std::size_t>(i)];
        const TRowStore::RowView row = store.At(i);
        ASSERT_EQ(row.Caption, want.Caption) << i;
        ASSERT_EQ(row.Size, want.Size) << i;
        ASSERT_EQ(row.Date, want.Date) << i;
        ASSERT_EQ(row.ImageIndex, want.ImageIndex) << i;
        ASSERT_EQ(store.ImageIndex(i), want.ImageIndex) << i;
        ASSERT_EQ(TRowStore::TextsAt(store.TextAddress(i)).Caption, want.Caption) << i;
        ASSERT_EQ(store.SizeKey(i), results::SizeValue(want.Size)) << i;
        // A date the format cannot read, such as "gestern", must have the key NoDate, so the
        // expected key falls back to it too.
        ASSERT_EQ(store.DateKey(i), German().Parse(want.Date).value_or(TRowStore::NoDate)) << i;
    }
}

TEST(RowStore, AddRemoveAndPermuteKeepTextsImagesAndKeysTogether) {
    TRowStore store;
    store.SetDateFormat(German());
    std::vector<TRowStore::Row> expected;
    // Long paths, so that the removals below free enough text for the store
    // to copy the rest together.
    for (int i = 0; i < 100'000; ++i) {
        expected.push_back(Sample(i, 200));
        const TRowStore::Row& r = expected.back();
        ASSERT_EQ(store.Add(r.Caption, r.Size, r.Date, r.ImageIndex), i);
    }
    ExpectRows(store, expected);
    EXPECT_NE(store.DateKey(1), TRowStore::NoDate);
    EXPECT_EQ(store.DateKey(7), TRowStore::NoDate);

    // Reverses the first rows and leaves the rest in place.
    std::vector<std::uint32_t> order;
    // Names only 60,000 of the 100,000 rows: place r takes row 59,999 - r, so row 0 gets the
    // former row 59,999.
    for (std::uint32_t r = 0; r < 60'000; ++r)
        order.push_back(60'000 - 1 - r);
    store.Permute(order);
    std::vector<TRowStore::Row> permuted;
    // Collected apart first, since writing straight into expected would overwrite rows still to be
    // read.
    for (std::uint32_t from : order)
        permuted.push_back(expected[from]);
    std::copy(permuted.begin(), permuted.end(), expected.begin());
    ExpectRows(store, expected);

    // 42 lies outside the 0 to 8 that Sample gives, so no other row can supply it; after the next
    // removal it must turn up in row 2.
    store.SetImageIndex(3, 42);
    expected[3].ImageIndex = 42;
    store.RemoveRows(0, 1);
    expected.erase(expected.begin());
    // The second argument is a count: 99,999 - 89,000 leaves 10,999 rows, the first ten and the
    // last 10,989.
    store.RemoveRows(10, 89'000);
    expected.erase(expected.begin() + 10, expected.begin() + 10 + 89'000);
    ExpectRows(store, expected);
    // The texts of a row take at most 200 + 8 + 19 bytes, which leaves 13 for the store's own.
    EXPECT_LT(store.TextBytes(), std::size_t{11'000} * 240);
    EXPECT_LT(store.MemoryBytes(), std::size_t{8} << 20) << "the texts left were copied together";
}

TEST(RowStore, ADateFormatSetLaterReadsEveryDateAgain) {
    // Declared before the store and so destroyed after it; the store refers to the format object
    // itself, as the address check below shows.
    results::TDateFormat english(QLocale(QLocale::English, QLocale::UnitedStates),
                                 QStringLiteral("M/d/yyyy"), QStringLiteral("h:mm:ss AP"));
    TRowStore store;
    store.SetDateFormat(english);
    std::vector<TRowStore::Row> expected;
    for (int i = 0; i < 20; ++i) {
        expected.push_back(Sample(i));
        store.Add(expected.back().Caption, expected.back().Size, expected.back().Date,
                  expected.back().ImageIndex);
    }
    for (int i = 0; i < store.Count(); ++i)
        EXPECT_EQ(store.DateKey(i), TRowStore::NoDate) << "German dates read as English: " << i;
    store.SetDateFormat(German());
    EXPECT_EQ(&store.DateFormat(), &German());
    ExpectRows(store, expected);
}

TEST(RowStore, RowsLargerThanABlockGetTheirOwnAndTheBlockGoesOn) {
    TRowStore store;
    const std::string huge(3 << 20, 'x');
    const std::string latin1 = std::string("/daten/caf") + char(0xE9) + ".txt";
    store.Add("/a", "1", "x", 1);
    store.Add(huge, "", "", 2);
    store.Add(latin1, "5000000000", "", 3);
    store.Add("", "", "", -1);
    ASSERT_EQ(store.Count(), 4);
    EXPECT_EQ(store.At(1).Caption, huge);
    EXPECT_EQ(store.At(1).ImageIndex, 2);
    EXPECT_EQ(store.At(2).Caption, latin1) << "texts are kept as bytes";
    EXPECT_EQ(store.SizeKey(2), 5'000'000'000);
    EXPECT_EQ(store.At(3).Caption, "");
    // The row after the big one lies right after the row before it.
    const std::size_t firstBytes = 3 + 2 + 1 + 1;
    // Row 0 takes four text bytes and three of the store's own, seven in all.
    EXPECT_EQ(store.TextAddress(2), store.TextAddress(0) + firstBytes);
    EXPECT_GE(store.MemoryBytes(), huge.size() + (std::size_t{2} << 20));
    EXPECT_GE(store.TextBytes(), huge.size() + latin1.size());

    store.RemoveRows(1, 1);
    EXPECT_EQ(store.At(1).Caption, latin1);
    EXPECT_EQ(store.ImageIndex(1), 3);
}

TEST(RowStore, ClearKeepsTheBlocksForTheNextRowsUntilScratchIsReleased) {
    TRowStore store;
    std::set<const char*> before;
    for (int i = 0; i < 30'000; ++i) {
        const TRowStore::Row r = Sample(i, 100); // several blocks' worth
        store.Add(r.Caption, r.Size, r.Date, r.ImageIndex);
        // The addresses are only compared later, not read through, as the rows behind them are
        // gone after Clear.
        before.insert(store.TextAddress(i));
    }
    store.Clear();
    EXPECT_EQ(store.Count(), 0);
    EXPECT_EQ(store.TextBytes(), 0u);
    EXPECT_EQ(store.MemoryBytes(), 0u) << "spare blocks are not the list's";

    store.Add("/neu", "1", "x");
    EXPECT_EQ(store.At(0).Caption, "/neu");
    EXPECT_TRUE(before.count(store.TextAddress(0))) << "a block of the old list is taken again";

    store.ReleaseScratch();
    store.Add("/danach", "2", "y");
    EXPECT_EQ(store.At(1).Caption, "/danach");
    EXPECT_EQ(store.TextAddress(1), store.TextAddress(0) + 1 + 1 + 1 + 4 + 1 + 1)
        << "the block in use stays with the list";
}

TEST(RowStore, ScratchIsLentAndTakenBackTwoOfAKind) {
    const TRowStore store;
    std::vector<std::uint64_t> a = store.TakeWords(1000);
    std::vector<std::uint64_t> b = store.TakeWords(1000);
    std::vector<std::uint64_t> c = store.TakeWords(1000);
    // Moving a vector hands over its buffer, so these addresses still identify a and b once they
    // are given back.
    const auto* aData = a.data();
    const auto* bData = b.data();
    store.GiveBack(std::move(a));
    store.GiveBack(std::move(b));
    store.GiveBack(std::move(c)); // beyond the spares kept
    // With a and b kept and c dropped, b comes out first although fewer words are asked for; it
    // stays lent while the next one is taken.
    const std::vector<std::uint64_t> again = store.TakeWords(500);
    EXPECT_EQ(again.size(), 500u);
    EXPECT_EQ(again.data(), bData) << "the last one given back comes first";
    const std::vector<std::uint64_t> second = store.TakeWords(1000);
    EXPECT_EQ(second.data(), aData);

    // Row lists are kept apart from words.
    std::vector<std::uint32_t> rows = store.TakeRows(10);
    const auto* rowsData = rows.data();
    store.GiveBack(std::move(rows));
    EXPECT_EQ(store.TakeRows(3).data(), rowsData);
}

} // namespace
