#pragma once
#include <QFont>
#include <QStringList>

namespace quorvel {

// The window's faces are asked for by name; Debian's DejaVu faces stand in where they are
// missing.
inline QFont namedFont(const QString& face, const QString& fallback, qreal points, bool bold)
{
    QFont font;
    font.setFamilies({face, fallback});
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

inline QFont verdana(qreal points, bool bold = false)
{
    return namedFont(QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"), points, bold);
}

inline QFont bookAntiqua(qreal points, bool bold = false)
{
    return namedFont(QStringLiteral("Book Antiqua"), QStringLiteral("DejaVu Serif"), points, bold);
}

inline QFont msSansSerif(qreal points, bool bold = false)
{
    return namedFont(QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"), points, bold);
}

} // namespace quorvel
