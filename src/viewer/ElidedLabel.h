// A one-line label that gives up room instead of taking it: narrower than its text, it shows the text's start
// with "…" and the whole text as its tooltip. For status-bar fields that must leave the status text whole.
#pragma once

#include <QLabel>

namespace vorlan::viewer {

class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent);
    QSize minimumSizeHint() const override;
    // text() stays the whole text; only the painting shortens it.
    void SetWholeText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace vorlan::viewer
