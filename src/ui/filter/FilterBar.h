#pragma once

#include <QWidget>

// The strip above the list that states which countries are shown; a click
// on it asks for the country filter (command 120).
class CFilterBar : public QWidget {
    Q_OBJECT
public:
    explicit CFilterBar(const QString& text, QWidget* parent = nullptr);
    void SetText(const QString& text);
    QString Text() const { return text_; }
    // The "Edit Filter" box at the right end.
    QRect EditBoxRect() const;

signals:
    void Clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString text_;
};
