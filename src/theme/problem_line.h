#pragma once

#include <QWidget>

namespace corvalen {

class ThemeText;

// A problem told where the user is looking: a warning mark before a wrapping caption-sized text.
class ProblemLine : public QWidget {
public:
    explicit ProblemLine(int sideMargin = 0, QWidget* parent = nullptr);

    ThemeText* text() const { return m_text; }

private:
    ThemeText* m_text = nullptr;
};

} // namespace corvalen
