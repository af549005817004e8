// Draws icon 128 and bitmap 136 of res/. Build and run it with scripts/draw-images.sh.
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cstdio>

namespace {

QImage DrawIcon() {
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(18, 44, 110));
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 5, 5);
    // A stroke is centred on its outline: with radius 7.5 and width 3.2 the ring reaches from 5.9
    // to 9.1 around the centre. The handle starts about 8.5 from that centre, inside the ring, so
    // no gap shows between them.
    QPen lens(Qt::white, 3.2);
    p.setPen(lens);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(13.5, 13.5), 7.5, 7.5);
    QPen handle(Qt::white, 5, Qt::SolidLine, Qt::RoundCap);
    p.setPen(handle);
    p.drawLine(QPointF(19.5, 19.5), QPointF(26, 26));
    return img;
}

QImage DrawLogo() {
    const QColor background(241, 240, 240);
    QImage img(194, 26, QImage::Format_RGB888);
    // RGB888 has no alpha channel, so smoothed edges blend into this colour for good.
    img.fill(background);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(18, 44, 110));
    p.drawRoundedRect(QRectF(2, 2, 22, 22), 4, 4);
    p.setPen(QPen(Qt::white, 2.2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(11.5, 11.5), 5, 5);
    p.setPen(QPen(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(15.5, 15.5), QPointF(20, 20));

    QFont font("DejaVu Sans");
    // A size in pixels keeps the text the same height whatever the screen resolution.
    font.setPixelSize(19);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    p.setFont(font);
    p.setPen(QColor(18, 44, 110));
    p.drawText(QRect(32, 0, 160, 26), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Korvane"));
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    // Qt needs the application object before any text is drawn, so it must come before DrawLogo.
    QGuiApplication app(argc, argv);
    const QString dir = QString::fromLocal8Bit(argv[1]);
    // The format follows from the .png suffix. The folder must already exist, and if the icon
    // can't be saved the logo isn't drawn at all.
    const bool ok = DrawIcon().save(dir + "/icon128.png") && DrawLogo().save(dir + "/bitmap136.png");
    return ok ? 0 : 1;
}
