/*
 * Checks that TLazyIconStyle gives the same icons as the style it wraps, and that dialogs have
 * their pictures once shown. The first test holds a lazy style against a second Fusion instance
 * and compares null state, sizes and drawn pixels. The second shows three dialogs under whatever
 * style the application is using.
 */
#include "frameset/ui/steps_dialog.h"
#include "shell/about_box.h"
#include "shell/lazy_icon_style.h"
#include "toolbox/crop_dialog.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Both sides are brought to one format because QImage equality compares formats as well as pixels.
QImage Drawn(const QIcon& icon, QSize size)
{
    return icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
}

// An icon looked up late must be the very icon the base style gives.
TEST(LazyIconStyle, IconsAreTheBaseStylesWhenUsed)
{
    std::unique_ptr<QStyle> base(QStyleFactory::create("Fusion"));
    TLazyIconStyle lazy(QStyleFactory::create("Fusion"));
    const QStyle::StandardPixmap icons[] = {QStyle::SP_DialogOkButton, QStyle::SP_DialogCancelButton,
                                            QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_TitleBarMenuButton,
                                            QStyle::SP_MessageBoxCritical};
    QStyleOption plain;
    QStyleOptionButton button;
    for (QStyle::StandardPixmap which : icons) {
        // A caller may pass no option, a bare one or one of a widget's own type, and the lookup
        // has to agree with the base style for each.
        const QStyleOption* options[] = {nullptr, &plain, &button};
        for (const QStyleOption* option : options) {
            SCOPED_TRACE(int(which));
            const QIcon expected = base->standardIcon(which, option);
            const QIcon icon = lazy.standardIcon(which, option);
            EXPECT_EQ(icon.isNull(), expected.isNull());
            EXPECT_EQ(icon.availableSizes(), expected.availableSizes());
            // 20 by 12 is not square, so it also shows whether both icons fit a picture into an
            // uneven space alike.
            for (QSize size : {QSize(16, 16), QSize(32, 32), QSize(20, 12)}) {
                EXPECT_EQ(icon.actualSize(size), expected.actualSize(size));
                EXPECT_EQ(Drawn(icon, size), Drawn(expected, size));
            }
            // A copy draws the same.
            const QIcon copy = icon;
            EXPECT_EQ(Drawn(copy, QSize(16, 16)), Drawn(expected, QSize(16, 16)));
        }
    }
}

// Dialogs made at start-up get their pictures when first shown.
TEST(LazyIconStyle, HiddenDialogsShowTheirPictures)
{
    TNoForm steps;
    steps.show();
    EXPECT_FALSE(steps.BitBtn1->icon().isNull());
    EXPECT_FALSE(steps.BitBtn2->icon().isNull());
    steps.hide();

    TCropForm crop;
    crop.show();
    EXPECT_FALSE(crop.BitBtn1->icon().isNull());
    EXPECT_FALSE(crop.BitBtn2->icon().isNull());
    crop.hide();

    TAboutBox about;
    about.show();
    // Here the picture is a label's pixmap and not a button's icon, so it has to be filled by the
    // time the box is shown.
    EXPECT_FALSE(about.Image1->pixmap().isNull());
    about.hide();
}

}  // namespace
