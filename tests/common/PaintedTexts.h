#pragma once
// What a widget paints as text, read from its painting itself: each text drawn,
// where it lies on the widget and the clip it was drawn under, so that a test
// can tell a text shown whole from one cut by its clip (a number shown as its
// first digits).
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextItem>
#include <QWidget>

namespace kvtest {

struct PaintedText {
    QString text;
    QRectF rect;    // the text's box on the widget
    QRectF clip;    // the part of the widget it could show in
    // Whether the text shows in part only: some of it in its clip, some of it
    // outside (left or right). A text wholly outside shows nothing.
    bool cut() const
    {
        const bool inSight = rect.right() > clip.left() + 0.5 && rect.left() < clip.right() - 0.5;
        return inSight && (rect.left() < clip.left() - 0.5 || rect.right() > clip.right() + 0.5);
    }
    // Whether the text reads as a number ("1,200", "-3.5", "12%").
    bool isNumber() const
    {
        static const QRegularExpression number(QStringLiteral("^[-+]?[0-9][0-9,]*(\\.[0-9]*)?%?$"));
        return number.match(text.trimmed()).hasMatch();
    }
};

class TextRecordingEngine : public QPaintEngine {
public:
    TextRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    Type type() const override { return QPaintEngine::User; }
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        QPainter* painter = this->painter();
        const QTransform t = painter->combinedTransform();
        const QFontMetricsF fm(item.font());
        QRectF box = t.mapRect(QRectF(p.x(), p.y() - fm.ascent(), item.width(), fm.ascent() + fm.descent()));
        QRectF clip(QPointF(-1e9, -1e9), QPointF(1e9, 1e9));
        if (painter->hasClipping())
            clip = t.mapRect(painter->clipBoundingRect());
        if (!systemClip().isEmpty())
            clip = clip.intersected(QRectF(systemClip().boundingRect()));
        if (item.text().trimmed().isEmpty())
            return;
        texts << PaintedText{item.text(), box, clip};
    }
    QList<PaintedText> texts;
};

class TextRecordingDevice : public QPaintDevice {
public:
    explicit TextRecordingDevice(QSize size) : m_size(size) {}
    QPaintEngine* paintEngine() const override { return &m_engine; }
    QList<PaintedText>& texts() { return m_engine.texts; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmWidthMM: return m_size.width() * 254 / 960;
        case PdmHeightMM: return m_size.height() * 254 / 960;
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    QSize m_size;
    mutable TextRecordingEngine m_engine;
};

// The texts a widget (with its children) paints as it is now.
inline QList<PaintedText> paintedTexts(QWidget* widget)
{
    TextRecordingDevice device(widget->size());
    widget->render(&device);
    return device.texts();
}

// The texts painted inside a rectangle of the widget (a cell), in the order drawn
// (a text in two scripts comes as two pieces).
inline QString paintedIn(const QList<PaintedText>& texts, const QRect& rect)
{
    QStringList out;
    for (const PaintedText& t : texts)
        if (QRectF(rect).contains(t.rect.center()))
            out << t.text;
    return out.join(QString());
}

// The numbers a widget paints cut by their clip, as "text (shown from x to x of x to x)".
inline QStringList cutNumbers(QWidget* widget)
{
    QStringList out;
    for (const PaintedText& t : paintedTexts(widget))
        if (t.isNumber() && t.cut())
            out << QStringLiteral("%1 (drawn %2..%3, in sight %4..%5)")
                       .arg(t.text)
                       .arg(t.rect.left(), 0, 'f', 0)
                       .arg(t.rect.right(), 0, 'f', 0)
                       .arg(t.clip.left(), 0, 'f', 0)
                       .arg(t.clip.right(), 0, 'f', 0);
    return out;
}

} // namespace kvtest
