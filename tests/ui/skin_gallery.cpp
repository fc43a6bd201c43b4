// A window with every kind of control the skin engine builds, for looking at
// (and for the screenshot in docs/): skin_gallery [seconds before it quits].

#include "tests/ui/skin_fixture.h"
#include "ui/engine/ui_engine.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTimer>

using namespace kiv;

namespace {

QByteArray Png(const QImage& img) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

// A rounded button face in three states side by side (normal, hot, pushed).
QByteArray ButtonStrip() {
    QImage img(3 * 40, 24, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor faces[] = {QColor(0x2d, 0x8c, 0xf0), QColor(0x4a, 0xa3, 0xff),
                            QColor(0x1f, 0x6f, 0xc4)};
    for (int i = 0; i < 3; ++i) {
        p.setBrush(faces[i]);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(i * 40 + 0.5, 0.5, 39, 23), 5, 5);
    }
    return Png(img);
}

QByteArray CloseIcon() {
    QImage img(12, 12, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xdd, 0xdd, 0xdd), 1.6));
    p.drawLine(2, 2, 10, 10);
    p.drawLine(10, 2, 2, 10);
    return Png(img);
}

// Unchecked and checked boxes (or, round, radio buttons) of 16 x 16.
QByteArray Marks(bool round) {
    QImage img(32, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 2; ++i) {
        const QRectF box(i * 16 + 1.5, 1.5, 13, 13);
        p.setPen(QPen(QColor(0x2d, 0x8c, 0xf0), 1.2));
        p.setBrush(i ? QColor(0x2d, 0x8c, 0xf0) : QColor(Qt::white));
        if (round)
            p.drawEllipse(box);
        else
            p.drawRoundedRect(box, 2, 2);
        if (!i) continue;
        if (round) {
            p.setBrush(Qt::white);
            p.setPen(Qt::NoPen);
            p.drawEllipse(QPointF(24, 8), 3, 3);
        } else {
            p.setPen(QPen(Qt::white, 1.8));
            p.drawPolyline(QPolygonF({QPointF(20, 8), QPointF(23, 11), QPointF(28, 5)}));
        }
    }
    return Png(img);
}

QByteArray Bar() {
    QImage img(10, 10, QImage::Format_ARGB32);
    img.fill(QColor(0x19, 0xbe, 0x6b));
    return Png(img);
}

const unsigned char kGif[] = {
    'G',  'I',  'F',  '8',  '9',  'a',  1,    0,   1,    0,    0x80, 0,   0,   0x2d, 0x8c,
    0xf0, 0xFF, 0xFF, 0xFF, 0x21, 0xFF, 0x0B, 'N', 'E',  'T',  'S',  'C', 'A', 'P',  'E',
    '2',  '.',  '0',  3,    1,    0,    0,    0,   0x21, 0xF9, 4,    0,   30,  0,    0,
    0,    0x2C, 0,    0,    0,    0,    1,    0,   1,    0,    0,    2,   2,   0x44, 1,
    0,    0x21, 0xF9, 4,    0,    30,   0,    0,   0,    0x2C, 0,    0,   0,   0,    1,
    0,    1,    0,    0,    2,    2,    0x4C, 1,   0,    0x3B};

const char* kDefault = R"(<?xml version="1.0" encoding="utf-8"?>
<Window>
  <Font id="0" name="WenQuanYi Micro Hei" size="13" default="true" shared="true"/>
  <Font id="1" name="WenQuanYi Micro Hei" size="16" bold="true" shared="true"/>
  <Default shared="true" name="Button" value="textcolor=&quot;#ffffffff&quot; normalimage=&quot;file='btn.png' source='0,0,40,24' corner='6,6,6,6'&quot; hotimage=&quot;file='btn.png' source='40,0,80,24' corner='6,6,6,6'&quot; pushedimage=&quot;file='btn.png' source='80,0,120,24' corner='6,6,6,6'&quot;"/>
</Window>)";

const char* kGallery = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="640,460" caption="0,0,0,40" sizebox="4,4,4,4" mininfo="480,360">
  <Include source="Default.xml"/>
  <VerticalLayout bkcolor="#fff5f7fa">
    <HorizontalLayout height="40" bkcolor="#ff272d34" inset="14,0,8,0">
      <Label text="皮肤引擎控件一览" font="1" textcolor="#ffffffff"/>
      <Option name="tab_basic" text="基本控件" width="80" group="tabs" selected="true" textcolor="#ffbbbbbb" selectedtextcolor="#ffffffff" selectedbkcolor="#ff3a4350"/>
      <Option name="tab_list" text="列表与网页" width="80" group="tabs" textcolor="#ffbbbbbb" selectedtextcolor="#ffffffff" selectedbkcolor="#ff3a4350"/>
      <Control width="20"/>
      <Button name="btnClose" width="40" normalimage="file='close.png' dest='14,14,26,26'" hotbkcolor="#ffe81123" pushedimage="" hotimage=""/>
    </HorizontalLayout>
    <AnimationTabLayout name="pages">
      <VerticalLayout inset="20,16,20,16" childpadding="10">
        <HorizontalLayout height="24" childpadding="10">
          <Label text="标签：视频格式转换器" width="180" textcolor="#ff333333"/>
          <Label text="很长的标签文字会在末尾显示省略号而不是被截断" endellipsis="true" textcolor="#ff888888"/>
        </HorizontalLayout>
        <Text height="40" textcolor="#ff555555" text="文本控件会自动换行：把视频文件拖到窗口中，选择输出格式和分辨率，然后点击“开始转换”。"/>
        <HorizontalLayout height="28" childpadding="10">
          <Button name="btn_ok" text="开始转换" width="100"/>
          <Button name="btn_disabled" text="已禁用" width="100" enabled="false" disabledtextcolor="#ffdddddd"/>
          <CheckBox name="ckb_poweroff" text="转换完成后关机" width="150" textcolor="#ff333333" align="left" textpadding="22,0,0,0" selected="true" normalimage="file='check.png' source='0,0,16,16' dest='0,6,16,22'" selectedimage="file='check.png' source='16,0,32,16' dest='0,6,16,22'"/>
        </HorizontalLayout>
        <HorizontalLayout height="28" childpadding="10">
          <Edit name="userMobile" width="200" tipvalue="请输入手机号" maxchar="11" numberonly="true" bkcolor="#ffffffff" bordercolor="#ffcccccc" bordersize="1" textcolor="#ff333333"/>
          <Combo name="video_size_new" width="100" textcolor="#ff333333"><ListLabelElement text="自动" selected="true"/><ListLabelElement text="最小"/></Combo>
          <Option name="opt_a" align="left" textpadding="22,0,0,0" normalimage="file='radio.png' source='0,0,16,16' dest='0,6,16,22'" selectedimage="file='radio.png' source='16,0,32,16' dest='0,6,16,22'" text="选项甲" width="80" group="g" selected="true" textcolor="#ff333333" selectedtextcolor="#ff2d8cf0"/>
          <Option name="opt_b" align="left" textpadding="22,0,0,0" normalimage="file='radio.png' source='0,0,16,16' dest='0,6,16,22'" selectedimage="file='radio.png' source='16,0,32,16' dest='0,6,16,22'" text="选项乙" width="80" group="g" textcolor="#ff333333" selectedtextcolor="#ff2d8cf0"/>
        </HorizontalLayout>
        <HorizontalLayout height="20" childpadding="10">
          <Label text="进度" width="40" textcolor="#ff333333"/>
          <Progress name="progress" width="300" height="10" padding="0,5,0,5" bkcolor="#ffdddddd" foreimage="file='bar.png'" value="65"/>
          <GifAnim name="loading" width="16" height="16" padding="0,2,0,2" bkimage="loading.gif"/>
          <Label text="动画" width="40" textcolor="#ff333333"/>
        </HorizontalLayout>
        <Container height="80" bkcolor="#ffe8eef5" borderround="8,8">
          <Label text="容器中的浮动控件：右上角" float="1,0,1,0" pos="-170,6,-6,26" align="right" textcolor="#ff666666"/>
          <Label text="左下角" float="0,1,0,1" pos="8,-26,108,-6" textcolor="#ff666666"/>
        </Container>
      </VerticalLayout>
      <HorizontalLayout inset="20,16,20,16" childpadding="12">
        <List name="video_list" width="360" bkcolor="#ffffffff" itemselectedbkcolor="#ffd6e9ff"/>
        <VerticalLayout childpadding="6">
          <Label text="网页视图插槽" height="20" textcolor="#ff333333"/>
          <WkeWebkit name="ie" bkcolor="#ffffffff" bordercolor="#ffcccccc" bordersize="1"/>
        </VerticalLayout>
      </HorizontalLayout>
    </AnimationTabLayout>
  </VerticalLayout>
</Window>)";

const char* kRow = R"(<?xml version="1.0" encoding="utf-8"?>
<Window><ListContainerElement name="video_skin" height="56" inset="10,8,10,8" childpadding="10" padding="0,0,0,2" bkcolor="#ff272d34">
  <Control width="64" bkcolor="#ff3a4350"/>
  <VerticalLayout><Label name="video_name" textcolor="#ffffffff" endellipsis="true"/>
    <Label name="video_info" textcolor="#ffaaaaaa"/></VerticalLayout>
  <Button name="btn_del_video" text="删除" width="56" height="24" padding="0,8,0,8"/>
</ListContainerElement></Window>)";

const char* kMenu = R"(<?xml version="1.0" encoding="utf-8"?>
<Window><Menu bkcolor="#ffffffff" bordercolor="#ffcccccc" bordersize="1" inset="1,1,1,1">
  <MenuElement name="menu_mp4" text=" MP4" width="150">
    <MenuElement name="menuex_mp4_origin" text="保持原视频设置" width="171"/>
    <MenuElement name="menuex_mp4_1080" text="1920x1080"/>
    <MenuElement name="menuex_mp4_720" text="1280x720"/>
  </MenuElement>
  <MenuElement name="menu_mkv" text=" MKV"/>
  <MenuElement linetype="true"/>
  <MenuElement name="menu_about" text="关于我们"/>
</Menu></Window>)";

class Gallery : public WindowImplBase {
public:
    QString GetSkinFile() override { return QStringLiteral("gallery.xml"); }
    void Notify(TNotifyUI& msg) override {
        if (msg.sType == QLatin1String("selectchanged")) {
            const bool list = msg.senderName() == QLatin1String("tab_list");
            if (list || msg.senderName() == QLatin1String("tab_basic"))
                FindControl<CAnimationTabLayoutUI>("pages")->SelectItem(list ? 1 : 0);
        } else if (msg.sType == QLatin1String("click") &&
                   msg.senderName() == QLatin1String("btnClose")) {
            Close(1);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? QString(argv[1]).toInt() : 0;
    const QByteArray zip = uitest::MakeZip({
        {"Default.xml", kDefault},
        {"gallery.xml", kGallery},
        {"row.xml", kRow},
        {"menu.xml", kMenu},
        {"btn.png", ButtonStrip()},
        {"close.png", CloseIcon()},
        {"bar.png", Bar()},
        {"check.png", Marks(false)},
        {"radio.png", Marks(true)},
        {"loading.gif", QByteArray(reinterpret_cast<const char*>(kGif), sizeof kGif)},
    });
    CPaintManagerUI::SetResourceZip(zip.constData(), static_cast<size_t>(zip.size()));

    Gallery gallery;
    gallery.Create(nullptr, QStringLiteral("皮肤引擎"), WS_VISIBLE);
    gallery.GetHWND()->move(40, 40);
    // Rows built at run time, newest on top.
    auto* list = gallery.FindControl<CListUI>("video_list");
    const char* names[][2] = {{"旅行记录.mp4", "H264 · 1920x1080 · 00:03:12"},
                              {"毕业典礼.mkv", "HEVC · 3840x2160 · 01:12:40"},
                              {"猫咪.avi", "MPEG4 · 640x480 · 00:00:45"}};
    for (auto& n : names) {
        CDialogBuilder builder;
        CControlUI* row = builder.Create("row.xml", nullptr, gallery.GetPaintManager());
        gallery.GetPaintManager()
            ->FindSubControlByName(row, "video_name")
            ->SetText(QString::fromUtf8(n[0]));
        gallery.GetPaintManager()
            ->FindSubControlByName(row, "video_info")
            ->SetText(QString::fromUtf8(n[1]));
        list->AddAt(row, 0);
    }
    list->SelectItem(1, false);
    auto* page = new QLabel(QStringLiteral("网页视图插件放在这里"));
    page->setAlignment(Qt::AlignCenter);
    gallery.FindControl<CWkeWebkitUI>("ie")->SetContentWidget(page);

    // The first page, then the second with a menu and its sub-menu open.
    CMenuWnd menu;
    if (seconds > 0) {
        QTimer::singleShot(seconds * 500, [&] {
            gallery.FindControl<COptionUI>("tab_list")->Activate();
            QTimer::singleShot(400, [&] {
                const QPoint at = gallery.ClientToScreen(QPoint(440, 300));
                menu.Init(&gallery, "menu.xml", at);
                menu.OnEntryHovered(menu.FindControl("menu_mp4"));
            });
        });
        QTimer::singleShot(seconds * 1000 + 3000, &app, &QApplication::quit);
    }
    return app.exec();
}
