#pragma once

#include <QFont>
#include <QStringList>

// The forms were laid out for narrow Windows fonts. Where those are missing,
// fonts of the same metrics stand in, so captions fit their controls.
inline QFont FormFont()
{
    QFont font(QStringLiteral("MS Sans Serif"), 8);
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"),
                      QStringLiteral("Helvetica")});
    return font;
}

inline QFont ComicFont()
{
    QFont font(QStringLiteral("Comic Sans MS"));
    font.setFamilies({QStringLiteral("Comic Sans MS"), QStringLiteral("Comic Neue"), QStringLiteral("Liberation Sans")});
    return font;
}
