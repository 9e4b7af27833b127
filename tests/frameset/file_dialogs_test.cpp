#include "frameset/ui/dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <optional>

namespace {

// Drives the real file dialogs the program shows: types a text into the
// name field and presses Enter (typing selects the matching files the list
// shows); a message box the dialog raises is noted
// and closed, and a dialog still open after that is cancelled.
class TypedNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        for (const char* name : {"p.qrn", "q.qrn", "a.bmp"}) {
            QFile f(Dir.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }

    std::optional<QStringList> Open(const TFileDialogOptions& options, const QString& typed)
    {
        bool typedIn = false;
        QTimer driver;
        driver.setInterval(20);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                Refusals << box->text();
                box->reject();
            } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                if (typedIn || !edit) {
                    dialog->reject();
                    return;
                }
                typedIn = true;
                // Typed as a user types, with the focus in the field.
                dialog->activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
                edit->setFocus();
                edit->clear();
                QTest::keyClicks(edit, typed);
                EXPECT_EQ(edit->text(), typed);
                // Queued: a box the dialog raises runs its own loop, in
                // which this timer must fire again.
                QMetaObject::invokeMethod(
                    edit, [edit] { QTest::keyClick(edit, Qt::Key_Return); }, Qt::QueuedConnection);
            }
        });
        driver.start();
        QtDialogs dialogs;
        QStringList chosen;
        if (!dialogs.OpenFileNames(options, chosen))
            return std::nullopt;
        return chosen;
    }

    TFileDialogOptions Options(const QString& filter, const QString& ext, bool mustExist) const
    {
        TFileDialogOptions o;
        o.Title = "Open";
        o.Filter = filter;
        o.DefaultExt = ext;
        o.InitialDir = Dir.path();
        o.MultiSelect = true;
        o.MustExist = mustExist;
        return o;
    }

    QString In(const QString& name) const { return QDir::cleanPath(Dir.filePath(name)); }

    QTemporaryDir Dir;
    QStringList Refusals;
};

TEST_F(TypedNames, EveryTypedNameComesBackWhateverTheFilterShows)
{
    struct Case {
        const char* Typed;
        QStringList Expected;
    };
    const Case cases[] = {
        // The filter shows project files only; the bitmap is still chosen.
        {R"("p.qrn" "a.bmp" "q.qrn")", {"p.qrn", "a.bmp", "q.qrn"}},
        // A name without extension gets the default one; a name that does
        // not exist is handed on, for the command to report.
        {R"("p" "missing.qrn")", {"p.qrn", "missing.qrn"}},
        {"a.bmp", {"a.bmp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Typed);
        QStringList expected;
        for (const QString& name : c.Expected)
            expected << In(name);
        const auto chosen = Open(Options("Quarn files (*.qrn)", "qrn", false), c.Typed);
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(*chosen, expected);
        EXPECT_TRUE(Refusals.isEmpty());
    }
}

TEST_F(TypedNames, WhereEachMustExistAMissingNameKeepsTheDialogOpen)
{
    const auto chosen = Open(Options("Bitmap files (*.bmp)", "bmp", true), R"("a.bmp" "missing.bmp")");
    EXPECT_FALSE(chosen.has_value());
    ASSERT_EQ(Refusals.size(), 1);
    EXPECT_TRUE(Refusals[0].startsWith("missing.bmp\n")) << Refusals[0].toStdString();

    Refusals.clear();
    const auto both = Open(Options("Bitmap files (*.bmp)", "bmp", true), R"("a.bmp" "p.qrn")");
    ASSERT_TRUE(both.has_value());
    EXPECT_EQ(*both, (QStringList{In("a.bmp"), In("p.qrn")}));
}

}  // namespace
