// SPDX-License-Identifier: GPL-3.0-or-later
// Result rows and sorting on the real window, offscreen: rows made through
// AddResultRow, header clicks and their arrows, F5, the name-sort toggle, and
// what happens to commands that arrive while a sort runs.
#include "app/Pump.h"
#include "app/Unit1.h"
#include "platform/Clock.h"
#include "platform/Icons.h"
#include "results/ImageList.h"
#include "results/ResultModel.h"
#include "results/RowIcons.h"
#include "tests/TestSupport.h"
#include "widgets/SortHeader.h"

#include <QAction>
#include <QBuffer>
#include <QDateTime>
#include <QHeaderView>
#include <QImageWriter>
#include <QItemSelectionModel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

/// Counts type queries and gives every type and own-icon file a picture.
class FakeIconSource : public platform::TIconSource {
public:
    std::map<std::string, int> typeQueries;
    QImage SmallFileIcon(const std::string& Ext) override {
        // Counted before the picture is made, so the shade depends on how many different types
        // were asked for so far: red 40 for the first, 80 for the second, and 280 % 256 = 24 for
        // the seventh.
        ++typeQueries[Ext];
        QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor::fromRgb(static_cast<int>(typeQueries.size()) * 40 % 256, 0, 0));
        return image;
    }
    QImage AssociatedIcon(const std::string&, int&) override { return {}; }
};

using testsupport::Utc;

// Shows the real window with replaced icons and a fixed time zone. Rows come in through Add, which
// takes the whole way over AddResultRow, or straight through the model where thousands are needed
// and icons do not matter. Sort directions, the icon cache and the closing flag are globals of
// Unit1 and not members of the window, so the tests check them beside what the window shows.
class RowsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Zone and icon source are set before the window exists, so whatever it asks of them from
        // its start on gets the replaced answers.
        testsupport::SetZone(testsupport::BerlinZone);
        platform::TIconSource::SetInstance(&icons);
        form = std::make_unique<TForm1>();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    void TearDown() override {
        // The window goes while the icon source is still in place; the replaced objects are
        // members of this fixture and must not stay installed after it.
        form.reset();
        platform::TIconSource::SetInstance(nullptr);
        platform::TClock::SetInstance(nullptr);
        // The next pump is timed by the system's clock again.
        app::ProcessMessagesNow();
        // A test sets this global, and it would outlive the window and reach the next test.
        Unit1::Closing = false;
    }

    results::TResultModel& model() { return *form->ListModel; }
    // The cast is unchecked and relies on the window having put a TSortHeader into its list.
    TSortHeader& header() { return *static_cast<TSortHeader*>(form->ListView1->header()); }

    void Add(const std::string& path, std::int64_t size, platform::TFileTime time,
             bool folder = false) {
        form->AddResultRow(path, size, time, folder);
    }
    /// Rows with a name, a size and a day of December 2023 each.
    void AddRows(std::initializer_list<std::tuple<const char*, int, int>> rows) {
        for (const auto& [path, size, day] : rows)
            Add(path, size, Utc(2023, 12, day, 10, 0, 0));
        // Lets the view learn of the rows, so that clicks and selections made next meet them.
        QCoreApplication::processEvents();
    }
    // Goes by Count(), which includes rows that rowCount() does not report yet.
    std::vector<std::string> Captions() {
        std::vector<std::string> out;
        for (int i = 0; i < model().Count(); ++i)
            out.emplace_back(model().Caption(i));
        return out;
    }
    void ClickHeader(int section) {
        QHeaderView* h = form->ListView1->header();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(section) + 20, h->height() / 2));
    }
    std::vector<Qt::SortOrder> Arrows() {
        return {header().Arrow(0), header().Arrow(1), header().Arrow(2)};
    }

    /// Runs action once from inside the next sort, when it pumps messages.
    void WhenSortRuns(std::function<void()> action) {
        // The replaced clock governs when the sort pumps messages, and the timer of interval 0
        // fires at each such pump. Firings outside a sort are ignored, so the probe can be set up
        // long before the click.
        platform::TClock::SetInstance(&clock);
        probe = std::make_unique<QTimer>();
        probe->setInterval(0);
        QObject::connect(probe.get(), &QTimer::timeout, [this, action] {
            if (!Unit1::SortRunning)
                return;
            // Stopped before action runs, since action may pump messages itself and would
            // otherwise be entered again.
            probe->stop();
            // Callers assert this, because a sort that never pumped would let their checks pass
            // without having tried anything.
            ranInsideSort = true;
            action();
        });
        probe->start();
    }

    FakeIconSource icons;
    testsupport::RunningClock clock;
    std::unique_ptr<QTimer> probe;
    bool ranInsideSort = false;
    // Declared last and so destroyed first, before the icons and the clock it may use.
    std::unique_ptr<TForm1> form;
};

using Captions_t = std::vector<std::string>;
constexpr auto Up = Qt::AscendingOrder;
constexpr auto Down = Qt::DescendingOrder;

TEST_F(RowsWindowTest, AddResultRowMakesTextsAndSharesOneImagePerType) {
    // The size does not fit into 32 bits, and 17:05:09 UTC is 18:05:09 in Berlin in winter.
    Add("/daten/A.TXT", 5'000'000'000, Utc(2023, 12, 24, 17, 5, 9));
    Add("/daten/unter/", 0, Utc(2023, 12, 23, 23, 0, 0), true);
    Add("/daten/Makefile", 12, Utc(2023, 12, 24, 17, 5, 9));
    Add("/daten/b.txt", 0, Utc(2023, 12, 24, 17, 5, 9));
    Add("/daten/c.pdf", 1, Utc(2023, 12, 24, 17, 5, 9));
    QCoreApplication::processEvents();

    ASSERT_EQ(model().rowCount(), 5);
    EXPECT_EQ(model().At(0).Caption, "/daten/A.TXT");
    EXPECT_EQ(model().At(0).Size, "5000000000");
    EXPECT_EQ(model().At(0).Date, "24.12.2023 18:05:09");
    EXPECT_EQ(model().At(1).Date, "24.12.2023") << "local midnight shows the date alone";
    // The two .txt rows share image 4 despite their different case, .pdf gets 5 as the next type,
    // and a name without an extension takes the fixed file image.
    const std::vector<int> images = {4, results::FolderImage, results::FileImage, 4, 5};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(model().ImageIndex(i), images[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(Unit1::IconCache.Lines(), (QStringList{".txt=4", ".pdf=5"}));
    EXPECT_EQ(form->ImageList1->Count(), 6);
    // Five rows lead to two queries: the folder and Makefile ask for none, and the second .txt row
    // is answered from the cache.
    EXPECT_EQ(icons.typeQueries.size(), 2u);
    EXPECT_FALSE(form->ListView1->model()
                     ->data(model().index(0, 0), Qt::DecorationRole)
                     .value<QIcon>()
                     .isNull());

    // A new search removes the rows first, then the images and the cache.
    model().Clear();
    form->ResetIconCache();
    // The reset takes the two type images away and keeps the fixed ones, whose indexes are
    // constants.
    EXPECT_EQ(form->ImageList1->Count(), results::FixedImageCount);
    EXPECT_TRUE(Unit1::IconCache.isEmpty());
}

TEST_F(RowsWindowTest, ALongListReachesTheViewWhenTheWindowPaints) {
    // The first screenful goes out with the next pass of the loop.
    for (int i = 0; i < 2000; ++i)
        model().Add("/r/" + std::to_string(i) + ".txt", "1", "x", 0);
    QCoreApplication::processEvents();
    ASSERT_EQ(model().rowCount(), 2000);

    // Beyond it, rows wait for the next paint of the window ...
    for (int i = 0; i < 10; ++i)
        model().Add("/s/" + std::to_string(i) + ".txt", "1", "x", 0);
    QCoreApplication::processEvents();
    // An ordinary event pass is not enough here: the model holds 2,010 rows while the view still
    // knows 2,000.
    EXPECT_EQ(model().rowCount(), 2000);
    app::ProcessMessagesNow();
    EXPECT_EQ(model().rowCount(), 2010);
    EXPECT_EQ(form->ListView1->model()->rowCount(), 2010);

    // ... or, without one, for the batch timer.
    QSignalSpy inserted(&model(), &QAbstractItemModel::rowsInserted);
    model().Add("/spaet.txt", "1", "x", 0);
    ASSERT_TRUE(inserted.wait(10 * results::TResultModel::MaxBatchDelayMs));
    EXPECT_EQ(model().rowCount(), 2011);
}

TEST_F(RowsWindowTest, RowsAppendedBelowAFullListLeaveTheRowsShownAsTheyAre) {
    struct PaintCount : QObject {
        int Paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            // The comparison adds 1 for a paint event and 0 for others, and returning false lets
            // each event go on to the viewport.
            Paints += e->type() == QEvent::Paint;
            return false;
        }
    } count;
    QWidget* port = form->ListView1->viewport();
    port->installEventFilter(&count);
    // What the window shows, painted as a walk paints it ...
    const auto shown = [&] {
        // The layout that the flush of the first pump asks for is painted
        // by the next one.
        app::ProcessMessagesNow();
        app::ProcessMessagesNow();
        return form->screen()->grabWindow(form->winId()).toImage();
    };
    // ... and the list painted afresh.
    const auto fresh = [&] {
        // repaint() draws the whole viewport at once, which gives the picture that the sparing way
        // of painting has to equal.
        port->repaint();
        return form->screen()->grabWindow(form->winId()).toImage();
    };
    const auto add = [&](int n) {
        const int first = model().Count();
        // Numbers run on from the present count, so each row has its own text and a misplaced row
        // shows up in the picture.
        for (int i = first; i < first + n; ++i)
            model().Add("/r/" + std::to_string(i) + ".txt", std::to_string(i), "x", 0);
    };

    struct Step {
        int Rows;
        bool Repaints; ///< the rows shown change
    };
    // A few rows, rows that fill the list, rows below it.
    for (const Step step :
         {Step{3, true}, Step{3, true}, Step{300, true}, Step{50, false}, Step{5000, false}}) {
        // The steps start at 0, 3, 6, 306 and 356 rows. The third fills the list, so the last two
        // add rows below what is visible.
        SCOPED_TRACE(model().Count());
        add(step.Rows);
        count.Paints = 0;
        const QImage image = shown();
        EXPECT_EQ(model().rowCount(), model().Count());
        // Has to be checked before fresh(), whose own repaint would count as well.
        EXPECT_EQ(count.Paints > 0, step.Repaints);
        // Equal pictures show that a paint left out was really not needed.
        EXPECT_EQ(image, fresh());
    }
    // The scroll bar knows the new rows: the last one can be shown.
    form->ListView1->scrollToBottom();
    shown();
    EXPECT_TRUE(
        port->rect().contains(form->ListView1->visualRect(model().index(model().Count() - 1, 0))));

    // Rows that change otherwise are painted anew, appended ones with them.
    form->ListView1->scrollToTop();
    shown();
    add(10);
    // The ten rows just added have not reached the view yet, so the removal meets a pending batch.
    model().RemoveRows(0, 1);
    count.Paints = 0;
    const QImage image = shown();
    EXPECT_GT(count.Paints, 0);
    EXPECT_EQ(image, fresh());
    // The list still stands at its top, with the former second row moved up to index 0.
    EXPECT_EQ(form->ListView1->indexAt(QPoint(4, 2)).row(), 0);
    EXPECT_EQ(model().Caption(0), "/r/1.txt");
}

TEST_F(RowsWindowTest, ARowMadeWhileTheWindowClosesKeepsNoImage) {
    platform::TClock::SetInstance(&clock);
    // The shot waits for an event loop, so it goes off inside Add, when the new row pumps messages
    // before its icon is looked up.
    QTimer::singleShot(0, [] { Unit1::Closing = true; });
    Add("/daten/a.txt", 1, Utc(2023, 12, 24, 17, 5, 9));
    // -1 stands for no image; the row itself stays, but neither the cache nor the icon source was
    // touched.
    EXPECT_EQ(model().ImageIndex(0), -1);
    EXPECT_TRUE(Unit1::IconCache.isEmpty());
    EXPECT_TRUE(icons.typeQueries.empty());
}

TEST_F(RowsWindowTest, ARowMovedBySortingBeforeItsIconGetsItsOwnIcon) {
    AddRows({{"/m/eins.txt", 1, 1}, {"/m/zwei.txt", 2, 2}});
    platform::TClock::SetInstance(&clock);
    // A header click handled while the new row waits for its icon: the first
    // click sorts by path descending, which moves the new row to the top.
    QTimer::singleShot(0, [this] { form->ListView1ColumnClick(form->ListView1, 0); });
    Add("/z/neu.pdf", 3, Utc(2023, 12, 3, 10, 0, 0));
    // The new row was added at index 2 and is at 0 when its icon arrives. An index remembered from
    // before the pump would give the .pdf image to /m/eins.txt.
    EXPECT_EQ(Captions(), (Captions_t{"/z/neu.pdf", "/m/zwei.txt", "/m/eins.txt"}));
    EXPECT_EQ(model().ImageIndex(0), 5) << "the .pdf image, made after .txt's";
    EXPECT_EQ(model().ImageIndex(1), 4);
    EXPECT_EQ(model().ImageIndex(2), 4);
}

TEST_F(RowsWindowTest, HeaderClicksFlipEachColumnsOwnDirectionOnce) {
    AddRows({{"/b/x.txt", 30, 3}, {"/a/y.txt", 10, 1}, {"/c/z.txt", 20, 2}});
    EXPECT_EQ(Arrows(), (std::vector<Qt::SortOrder>{Up, Up, Up}));
    EXPECT_EQ(header().SortColumn(), 0);

    // Each direction starts at 1, ascending, and a click flips it before sorting, so the first
    // click on a column sorts descending: 30, 20, 10.
    ClickHeader(1);
    EXPECT_EQ(Unit1::SortDir2, 0);
    EXPECT_EQ(Unit1::SortDir1, 1);
    EXPECT_EQ(header().SortColumn(), 1);
    EXPECT_EQ(Arrows(), (std::vector<Qt::SortOrder>{Up, Down, Up}));
    EXPECT_EQ(Captions(), (Captions_t{"/b/x.txt", "/c/z.txt", "/a/y.txt"}));

    ClickHeader(1);
    EXPECT_EQ(Unit1::SortDir2, 1);
    EXPECT_EQ(Captions(), (Captions_t{"/a/y.txt", "/c/z.txt", "/b/x.txt"}));

    // The first column flips its own direction, which the two clicks on the size column left at 1.
    ClickHeader(0);
    EXPECT_EQ(Unit1::SortDir1, 0);
    EXPECT_EQ(Arrows(), (std::vector<Qt::SortOrder>{Down, Up, Up}));
    EXPECT_EQ(Captions(), (Captions_t{"/c/z.txt", "/b/x.txt", "/a/y.txt"}));

    ClickHeader(2);
    EXPECT_EQ(Unit1::SortDir3, 0);
    EXPECT_EQ(Arrows(), (std::vector<Qt::SortOrder>{Down, Up, Down}))
        << "the other headers keep the arrows of their last click";
    EXPECT_EQ(Captions(), (Captions_t{"/b/x.txt", "/c/z.txt", "/a/y.txt"}));
}

TEST_F(RowsWindowTest, EveryHeaderPaintsItsOwnArrow) {
    QHeaderView* h = form->ListView1->header();
    auto section = [h](const QImage& image, int i) {
        // Cuts one section out of the header's picture, so that a change can be pinned to its
        // column.
        return image.copy(h->sectionViewportPosition(i), 0, h->sectionSize(i), h->height());
    };
    const QImage before = h->grab().toImage();
    // Sets the arrow without sorting, so the pictures can differ by the arrow alone.
    header().SetArrow(2, Down);
    const QImage after = h->grab().toImage();
    EXPECT_EQ(section(before, 0), section(after, 0));
    EXPECT_EQ(section(before, 1), section(after, 1));
    EXPECT_NE(section(before, 2), section(after, 2));
    header().SetArrow(0, Down);
    EXPECT_NE(section(before, 0), section(h->grab().toImage(), 0));
    // Down again in the same shape as the other descending header.
    header().SetArrow(0, Up);
    EXPECT_EQ(section(before, 0), section(h->grab().toImage(), 0));
}

TEST_F(RowsWindowTest, F5SortsAgainByTheCurrentColumnAndDirection) {
    AddRows({{"/b/x.txt", 30, 3}, {"/a/y.txt", 10, 1}, {"/c/z.txt", 20, 2}});
    // The list sorts by the first column, ascending, from the start.
    QTest::keyClick(form->Memo1, Qt::Key_F5);
    EXPECT_EQ(Captions(), (Captions_t{"/a/y.txt", "/b/x.txt", "/c/z.txt"}));
    EXPECT_EQ(Arrows(), (std::vector<Qt::SortOrder>{Up, Up, Up}));
    EXPECT_EQ(Unit1::SortDir1, 1);

    ClickHeader(2); // date, descending
    AddRows({{"/d/neu.txt", 5, 9}});
    EXPECT_EQ(Captions().back(), "/d/neu.txt") << "rows added after a sort stay at the end";
    QTest::keyClick(form->ListView1, Qt::Key_F5);
    // Descending by day: 9, 3, 2, 1. The added row is sorted in with the others.
    EXPECT_EQ(Captions(), (Captions_t{"/d/neu.txt", "/b/x.txt", "/c/z.txt", "/a/y.txt"}));
    EXPECT_EQ(Unit1::SortDir3, 0) << "F5 flips nothing";
    EXPECT_EQ(form->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(RowsWindowTest, NameSortToggleSortsByTheBareFileName) {
    // The two orders disagree: by path /a/b.txt comes first, by bare name a.txt does.
    AddRows({{"/a/b.txt", 1, 1}, {"/z/a.txt", 2, 2}});
    form->MenuItem8->trigger();
    EXPECT_TRUE(Unit1::NameSort);
    EXPECT_TRUE(form->MenuItem8->isChecked());
    EXPECT_FALSE(form->MenuItem8->icon().isNull());
    EXPECT_EQ(Captions(), (Captions_t{"/z/a.txt", "/a/b.txt"}));

    form->MenuItem8->trigger();
    EXPECT_FALSE(Unit1::NameSort);
    EXPECT_FALSE(form->MenuItem8->isChecked());
    EXPECT_TRUE(form->MenuItem8->icon().isNull());
    EXPECT_EQ(Captions(), (Captions_t{"/a/b.txt", "/z/a.txt"}));

    // Called from code it inverts the setting just the same.
    form->MenuItem8Click(form->MenuItem8);
    EXPECT_TRUE(Unit1::NameSort);
    EXPECT_TRUE(form->MenuItem8->isChecked());
}

TEST_F(RowsWindowTest, TheSelectionMovesWithItsRows) {
    AddRows({{"/a", 1, 1}, {"/b", 2, 2}, {"/c", 3, 3}, {"/d", 4, 4}});
    QItemSelectionModel* selection = form->ListView1->selectionModel();
    selection->select(model().index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->select(model().index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // NoUpdate moves the current row and leaves the selection of /b and /d alone.
    selection->setCurrentIndex(model().index(3, 0), QItemSelectionModel::NoUpdate);
    ClickHeader(0); // descending: d c b a
    std::vector<std::string> selected;
    for (const QModelIndex& row : selection->selectedRows())
        selected.emplace_back(model().Caption(row.row()));
    // selectedRows() promises no order, so the captions are sorted before they are compared.
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (Captions_t{"/b", "/d"}));
    EXPECT_EQ(model().Caption(selection->currentIndex().row()), "/d");
    EXPECT_EQ(form->SelectedCount(), 2);
}

TEST_F(RowsWindowTest, DuringASortClicksAreRefusedAndNewRowsStayAtTheEnd) {
    for (int i = 0; i < 30'000; ++i)
        model().Add("/r/" + std::to_string(i % 977) + ".txt", "1", "x", 0);
    QCoreApplication::processEvents();
    WhenSortRuns([this] {
        // Each of these three would start another sort or change a setting of the running one; the
        // added row is the one thing that has to get through.
        ClickHeader(1);
        form->MenuItem8->trigger();
        form->SortAgain();
        model().Add("/spaet.txt", "1", "x", 0);
    });
    ClickHeader(0);
    ASSERT_TRUE(ranInsideSort);
    EXPECT_FALSE(Unit1::SortRunning);
    EXPECT_EQ(Unit1::SortDir2, 1) << "the nested click changed nothing";
    EXPECT_EQ(Arrows(), (std::vector<Qt::SortOrder>{Down, Up, Up}));
    EXPECT_FALSE(Unit1::NameSort);
    // trigger() had already flipped the mark, so refusing the command includes putting it back.
    EXPECT_FALSE(form->MenuItem8->isChecked());
    ASSERT_EQ(model().Count(), 30'001);
    EXPECT_EQ(model().Caption(30'000), "/spaet.txt");
    // Numbers go to 976, yet 99 leads: its second digit 9 beats the 7 of 976.
    EXPECT_EQ(model().Caption(0), "/r/99.txt") << "descending, byte by byte";
    EXPECT_EQ(model().rowCount(), 30'001);
}

TEST_F(RowsWindowTest, ASortWhoseRowsAreClearedGivesUp) {
    for (int i = 0; i < 30'000; ++i)
        model().Add("/r/" + std::to_string(i), "1", "x", 0);
    QCoreApplication::processEvents();
    WhenSortRuns([this] {
        // The sort is working on 30,000 rows that no longer exist, and its result must not be
        // written over the one row added afterwards.
        model().Clear();
        model().Add("/neu", "1", "x", 0);
    });
    ClickHeader(0);
    ASSERT_TRUE(ranInsideSort);
    EXPECT_FALSE(Unit1::SortRunning);
    EXPECT_EQ(Captions(), Captions_t{"/neu"});
}

TEST_F(RowsWindowTest, RealIconsShowTypesAndOwnPictures) {
    // Leaves the fake and uses the platform's own icon source.
    platform::TIconSource::SetInstance(nullptr);
    testsupport::TempTree tree;
    QImage red(32, 32, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QByteArray ico;
    QBuffer buffer(&ico);
    buffer.open(QIODevice::WriteOnly);
    // Writing .ico depends on an image format plugin, so a missing one ends the test here and not
    // with a puzzling picture.
    ASSERT_TRUE(QImageWriter(&buffer, "ico").write(red));
    tree.Write("bild.ico", ico.toStdString());
    tree.Write("a.pdf");
    tree.Write("b.txt");
    for (const char* name : {"bild.ico", "a.pdf", "b.txt"})
        Add(tree.Path(name), 1, Utc(2023, 12, 24, 17, 5, 9));
    QCoreApplication::processEvents();
    auto picture = [this](int row) {
        return form->ImageList1->Icon(model().ImageIndex(row)).pixmap(16, 16).toImage();
    };
    // The plain red file stays red after scaling from 32 to 16 pixels, so its middle pixel tells
    // that the file's own picture is shown.
    EXPECT_EQ(picture(0).pixelColor(8, 8), QColor(Qt::red));
    EXPECT_GE(model().ImageIndex(1), results::FixedImageCount);
    EXPECT_GE(model().ImageIndex(2), results::FixedImageCount);
    // Two types must not end up sharing one picture.
    EXPECT_NE(picture(1), picture(2));
}

} // namespace
