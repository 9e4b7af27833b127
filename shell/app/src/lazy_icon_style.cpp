/*
 * Puts off the work of making standard icons until one is really used. standardIcon returns at
 * once with a QIcon whose engine remembers the request; the first drawing, size or null query goes
 * through Icon(), which asks the base style and keeps the answer for the later ones.
 */
#include "shell/lazy_icon_style.h"

#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>
#include <QWidget>

#include <optional>

namespace {

// Stands for base->standardIcon(which, option, widget) until its first use.
class TLazyIconEngine : public QIconEngine {
public:
    TLazyIconEngine(const QStyle* base, QStyle::StandardPixmap which, const QStyleOption* option,
                    const QWidget* widget)
        : FBase(const_cast<QStyle*>(base)), FWhich(which), FWidget(const_cast<QWidget*>(widget))
    {
        // Copies only the QStyleOption part, as the caller's option may be gone at first use.
        // Fields of a derived option would be lost, which is why standardIcon sends those straight
        // to the base.
        if (option)
            FOption = *option;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return Icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().availableSizes(mode, state);
    }
    QString iconName() override { return Icon().name(); }
    bool isNull() override { return Icon().isNull(); }
    QString key() const override { return QStringLiteral("TLazyIconEngine"); }
    // Needed when a QIcon detaches from its copies; an icon already loaded is carried along.
    QIconEngine* clone() const override { return new TLazyIconEngine(*this); }

private:
    const QIcon& Icon()
    {
        if (!FLoaded) {
            // Set before the lookup, so a null icon also counts as the answer and is not asked for
            // again.
            FLoaded = true;
            if (FBase)
                FIcon = FBase->standardIcon(FWhich, FOption ? &*FOption : nullptr, FWidget.data());
        }
        return FIcon;
    }

    // Guarded pointers, because style or widget may be deleted before the first use: without the
    // style the icon stays null, without the widget the lookup gets a null one.
    QPointer<QStyle> FBase;
    QStyle::StandardPixmap FWhich;
    QPointer<QWidget> FWidget;
    std::optional<QStyleOption> FOption;
    bool FLoaded = false;
    QIcon FIcon;
};

}  // namespace

QIcon TLazyIconStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    // A plain option (palette, direction, state of the widget) is kept with
    // the icon; the option of a particular control is used at once.
    if ((option && option->type != QStyleOption::SO_Default) || !baseStyle())
        return QProxyStyle::standardIcon(icon, option, widget);
    // The QIcon takes ownership of the engine.
    return QIcon(new TLazyIconEngine(baseStyle(), icon, option, widget));
}
