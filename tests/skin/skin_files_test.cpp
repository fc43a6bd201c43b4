// What the layout files of the skin say: the controls the program finds by
// name, with the sizes, colours, texts and first states it relies on.

#include "tests/skin/skin_xml.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace {

using kivtest::LoadLayout;
using kivtest::XmlElement;

struct Expect {
    const char* file;
    const char* name;
    std::vector<std::pair<const char*, const char*>> attrs;  // "" value: must be absent
};

// The controls and the attributes the program depends on.
const Expect kControls[] = {
    {"dlg_main.xml", "text_title", {}},
    {"dlg_main.xml", "layout_nickname", {{"width", "68"}}},
    {"dlg_main.xml", "tabUser", {{"selectedid", "0"}}},
    {"dlg_main.xml", "btnLogin", {{"text", "未登录"}}},
    {"dlg_main.xml", "userNickname", {{"maxwidth", "190"}}},
    {"dlg_main.xml", "btnKefu", {{"text", "客服"}}},
    {"dlg_main.xml", "btn_menu_option", {}},
    {"dlg_main.xml", "btnMin", {}},
    {"dlg_main.xml", "btnMax", {{"visible", ""}}},
    {"dlg_main.xml", "restorebtn", {{"visible", "false"}}},
    {"dlg_main.xml", "btnClose", {}},
    {"dlg_main.xml", "empty_frame", {{"visible", ""}}},
    {"dlg_main.xml", "btn_addfile01", {{"text", "添加文件"}}},
    {"dlg_main.xml", "no_empty_frame", {{"visible", "false"}}},
    {"dlg_main.xml", "video_list", {}},
    {"dlg_main.xml", "btn_clear_list", {{"text", "清空列表"}}},
    {"dlg_main.xml", "ckb_poweroff", {{"text", "转换完成后关闭电脑"}}},
    {"dlg_main.xml", "btn_menu_format", {{"text", "MP4 - 保持原视频设置"}}},
    {"dlg_main.xml", "edit_output_path", {}},
    {"dlg_main.xml", "btn_select_folder", {{"text", "..."}}},
    {"dlg_main.xml", "btn_open_save_folder", {}},
    {"dlg_main.xml", "btn_addfile02", {{"text", "添加文件"}}},
    {"dlg_main.xml", "btn_transform", {{"text", "转换"}}},
    {"video_info.xml",
     "video_skin",
     {{"height", "110"}, {"bkcolor", "#ff272d34"}, {"padding", "0,0,0,5"}}},
    {"video_info.xml", "video_cover", {{"width", "140"}, {"height", "90"}, {"bkimage", ""}}},
    {"video_info.xml",
     "btn_play_video",
     {{"float", "true"}, {"pos", "40,15,100,75"}, {"visible", "false"}}},
    {"video_info.xml",
     "load_cover",
     {{"bkimage", "gif/gif_loading.gif"},
      {"float", "true"},
      {"pos", "55,30,86,61"},
      {"visible", ""}}},
    {"video_info.xml", "video_old_name", {{"endellipsis", "true"}, {"text", ""}}},
    {"video_info.xml",
     "edit_new_video_name",
     // Narrower than it was, to leave "recode_path" room beside it.
     {{"width", "164"}, {"enabled", "false"}, {"text", "test_video_name.mp4"}}},
    {"video_info.xml", "recode_path", {{"text", ""}, {"width", "56"}}},
    {"video_info.xml", "btn_video_rename", {{"visible", ""}}},
    {"video_info.xml", "codec_type", {{"text", ""}}},
    {"video_info.xml", "video_resolution", {{"text", ""}}},
    {"video_info.xml", "video_duration", {{"text", ""}}},
    {"video_info.xml", "video_size", {{"text", ""}}},
    {"video_info.xml", "codec_type_new", {{"text", ""}}},
    {"video_info.xml", "video_resolution_new", {{"text", ""}}},
    {"video_info.xml", "video_duration_new", {{"text", ""}}},
    {"video_info.xml", "video_size_new", {}},
    {"video_info.xml",
     "recode_success",
     {{"visible", "false"}, {"bkimage", "default/images/pic_recode_success.png"}}},
    // The reason has its own line; the mark opens the converter's log.
    {"video_info.xml", "btn_recode_fail", {{"visible", "false"}, {"tooltip", "查看日志"}}},
    {"video_info.xml", "recode_reason", {{"visible", "false"}, {"text", ""}}},
    {"video_info.xml", "target_facts", {{"visible", ""}}},
    {"video_info.xml", "btn_open_video_folder", {{"visible", "false"}}},
    {"video_info.xml", "btn_re_recode", {{"visible", ""}}},
    {"video_info.xml",
     "pic_recode_progress",
     {{"width", "44"},
      {"height", "44"},
      {"textcolor", "#FF1BB46C"},
      {"align", "center"},
      {"visible", "false"}}},
    {"video_info.xml", "btn_del_video", {{"visible", ""}}},
    {"video_info.xml", "btn_stop_recode", {{"visible", "false"}}},
    {"dlg_menu_option.xml", "menu_update", {{"text", "检查更新"}}},
    {"dlg_menu_option.xml", "menu_feedback", {{"text", "意见反馈"}}},
    {"dlg_menu_option.xml", "menu_about", {{"text", "关于我们"}}},
    {"dlg_menu_user.xml", "menu_logout", {}},
    {"dlg_message.xml", "title", {}},
    {"dlg_message.xml", "context", {}},
    {"dlg_message.xml", "video_name", {{"visible", "false"}}},
    {"dlg_message.xml", "errorLogo", {{"visible", "false"}}},
    {"dlg_message.xml", "warnLogo", {{"visible", "false"}}},
    {"dlg_message.xml", "infoLogo", {{"visible", "false"}}},
    {"dlg_message.xml", "questionLogo", {{"visible", "false"}}},
    {"dlg_message.xml", "btnYes", {}},
    {"dlg_message.xml", "middle", {}},
    {"dlg_message.xml", "btnNo", {}},
    {"dlg_message.xml", "btnClose", {}},
    {"dlg_about.xml", "label_version", {}},
    {"dlg_about.xml", "btn_openurl", {}},
    {"dlg_about.xml", "btnClose", {}},
    {"dlg_reg.xml", "btnClose", {}},
    {"dlg_reg.xml", "verifyTip", {{"visible", ""}}},
    {"dlg_reg.xml", "toQCode", {{"visible", "false"}}},
    {"dlg_reg.xml", "toVerifyCode", {{"visible", ""}}},
    {"dlg_reg.xml", "tabStep", {{"selectedid", "1"}}},
    {"dlg_reg.xml", "userMobile", {{"maxchar", "11"}, {"numberonly", "true"}}},
    {"dlg_reg.xml", "verifyCode", {{"maxchar", "6"}, {"numberonly", "true"}}},
    {"dlg_reg.xml", "btnSendVeryfyCode", {}},
    {"dlg_reg.xml", "btnMobileLogin", {}},
    {"dlg_reg.xml", "tabQCode", {{"selectedid", "0"}}},
    {"dlg_reg.xml", "ie", {{"visible", "false"}}},
    {"dlg_reg.xml", "Refresh", {}},
    {"dlg_reg.xml", "btnQQ", {}},
    {"dlg_webbrowser.xml", "caption", {}},
    {"dlg_webbrowser.xml", "btnClose", {}},
    {"dlg_webbrowser.xml", "step", {{"selectedid", "0"}}},
    {"dlg_webbrowser.xml", "ie", {{"visible", ""}}},
    {"dlg_webbrowser.xml", "404", {}},
    {"dlg_webbrowser.xml", "btnRefresh", {}},
};

const char* const kLayouts[] = {
    "Default.xml",         "dlg_main.xml",       "video_info.xml",  "dlg_menu_format.xml",
    "dlg_menu_option.xml", "dlg_menu_user.xml",  "dlg_message.xml", "dlg_about.xml",
    "dlg_reg.xml",         "dlg_webbrowser.xml",
};

const XmlElement* WindowOf(const XmlElement& doc) {
    return doc.children.empty() ? nullptr : doc.children.front().get();
}

TEST(SkinFiles, ControlsCarryWhatTheProgramRelies) {
    std::map<QString, std::unique_ptr<XmlElement>> docs;
    for (const char* f : kLayouts) docs[f] = LoadLayout(f);
    for (const Expect& e : kControls) {
        const auto& doc = docs[e.file];
        ASSERT_TRUE(doc) << e.file;
        const XmlElement* c = doc->find(e.name);
        ASSERT_TRUE(c) << e.file << " has no control " << e.name;
        for (const auto& [key, value] : e.attrs) {
            if (*value == '\0') {
                EXPECT_FALSE(c->attrs.contains(key)) << e.file << " " << e.name << " " << key;
            } else {
                EXPECT_EQ(c->attr(key), QString::fromUtf8(value))
                    << e.file << " " << e.name << " " << key;
            }
        }
    }
}

TEST(SkinFiles, WindowsHaveTheirSizesAndGrounds) {
    const struct {
        const char* file;
        const char* size;
        const char* caption;
    } cases[] = {{"dlg_main.xml", "980,600", "0,0,0,40"},
                 {"dlg_reg.xml", "450,500", nullptr},
                 {"dlg_webbrowser.xml", "750,630", nullptr}};
    for (const auto& c : cases) {
        auto doc = LoadLayout(c.file);
        ASSERT_TRUE(doc);
        const XmlElement* w = WindowOf(*doc);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->tag, "Window");
        EXPECT_EQ(w->attr("size"), c.size) << c.file;
        EXPECT_EQ(w->attr("showshadow"), "true") << c.file;
        if (c.caption) {
            EXPECT_EQ(w->attr("caption"), c.caption) << c.file;
        }
    }
    auto main = LoadLayout("dlg_main.xml");
    ASSERT_TRUE(main);
    EXPECT_EQ(WindowOf(*main)->attr("shadowsize"), "5");
    // The first control after the resources is the root and carries the ground.
    const XmlElement* root = nullptr;
    for (const auto& c : WindowOf(*main)->children)
        if (c->tag != "Include" && c->tag != "Font" && c->tag != "Default") {
            root = c.get();
            break;
        }
    ASSERT_TRUE(root);
    EXPECT_EQ(root->attr("bkcolor").toUpper(), "#FF0B1511");
    // The empty frame tells what to do.
    const XmlElement* empty = main->find("empty_frame");
    ASSERT_TRUE(empty);
    std::vector<const XmlElement*> labels;
    empty->collect("Label", &labels);
    bool hint = false;
    for (const XmlElement* l : labels) hint |= l->attr("text") == "拖入视频文件开始转换";
    EXPECT_TRUE(hint);
}

TEST(SkinFiles, FormatMenuHasSixFormatsOfSixSizes) {
    auto doc = LoadLayout("dlg_menu_format.xml");
    ASSERT_TRUE(doc);
    std::vector<const XmlElement*> menus;
    doc->collect("Menu", &menus);
    ASSERT_EQ(menus.size(), 1u);
    const char* formats[] = {"mp4", "mkv", "avi", "wmv", "flv", "mov"};
    const std::pair<const char*, const char*> sizes[] = {
        {"origin", "保持原视频设置"},    {"1080", "高清1080P（1920x1080）"},
        {"720", "高清720P（1280x720）"}, {"dvd", "DVD画质（720x576）"},
        {"tv", "电视机画质（640x480）"}, {"phone", "手机画质（320x240）"},
    };
    const auto& tops = menus[0]->children;
    ASSERT_EQ(tops.size(), 6u);
    int leaves = 0;
    for (size_t i = 0; i < 6; ++i) {
        const XmlElement& top = *tops[i];
        EXPECT_EQ(top.attr("name"), QString("menu_%1").arg(formats[i]));
        EXPECT_EQ(top.attr("text"), QString(formats[i]).toUpper());
        EXPECT_EQ(top.attr("checkitem"), "true");  // the window marks the current choice
        ASSERT_EQ(top.children.size(), 6u) << formats[i];
        for (size_t k = 0; k < 6; ++k) {
            const XmlElement& sub = *top.children[k];
            EXPECT_EQ(sub.tag, "MenuElement");
            EXPECT_EQ(sub.attr("name"), QString("menuex_%1_%2").arg(formats[i], sizes[k].first));
            EXPECT_EQ(sub.attr("text"), QString::fromUtf8(sizes[k].second));
            EXPECT_EQ(sub.attr("width"), "180");  // the longest size fits beside the tick
            EXPECT_EQ(sub.attr("checkitem"), "true");
            EXPECT_TRUE(sub.children.empty());
            ++leaves;
        }
    }
    EXPECT_EQ(leaves, 36);
    // Six rows add up to the 204 pixels the menu is lifted above its button.
    int height = 0;
    for (const auto& t : tops) height += t->attr("height").toInt();
    EXPECT_EQ(height, 204);
}

TEST(SkinFiles, UserMenuHoldsOnlyLogout) {
    auto doc = LoadLayout("dlg_menu_user.xml");
    ASSERT_TRUE(doc);
    std::vector<const XmlElement*> entries;
    doc->collect("MenuElement", &entries);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]->attr("name"), "menu_logout");
}

TEST(SkinFiles, RowButtonsReachTheRowInTheirNumberOfSteps) {
    auto doc = LoadLayout("video_info.xml");
    ASSERT_TRUE(doc);
    const std::pair<const char*, int> cases[] = {
        {"btn_video_rename", 3},      {"edit_new_video_name", 3}, {"btn_play_video", 3},
        {"btn_del_video", 4},         {"btn_stop_recode", 4},     {"btn_re_recode", 4},
        {"btn_open_video_folder", 4},
    };
    for (const auto& [name, steps] : cases) {
        const XmlElement* c = doc->find(name);
        ASSERT_TRUE(c) << name;
        for (int i = 0; i < steps && c; ++i) c = c->parent;
        ASSERT_TRUE(c) << name;
        EXPECT_EQ(c->attr("name"), "video_skin") << name << " after " << steps << " steps";
    }
    const XmlElement* combo = doc->find("video_size_new");
    ASSERT_TRUE(combo);
    ASSERT_EQ(combo->children.size(), 2u);
    EXPECT_EQ(combo->children[0]->attr("text"), "自动");
    EXPECT_EQ(combo->children[0]->attr("selected"), "true");
    EXPECT_EQ(combo->children[1]->attr("text"), "最小");
    std::vector<const XmlElement*> labels;
    doc->collect("Label", &labels);
    QSet<QString> texts;
    for (const XmlElement* l : labels) texts.insert(l->attr("text"));
    for (const char* caption : {"封装格式：", "分辨率   ：", "时长：", "大小："})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(caption))) << caption;
}

// Paths of pictures named by any image attribute of any layout.
QSet<QString> PicturesNamed() {
    static const QRegularExpression fileKey("file='([^']+)'");
    const char* imageAttrs[] = {"bkimage",       "normalimage",      "hotimage",      "pushedimage",
                                "pushimage",     "focusedimage",     "disabledimage", "foreimage",
                                "selectedimage", "selectedhotimage", "icon"};
    QSet<QString> out;
    for (const char* f : kLayouts) {
        auto doc = LoadLayout(f);
        if (!doc) continue;
        std::vector<const XmlElement*> all;
        doc->all(&all);
        for (const XmlElement* e : all) {
            for (const char* a : imageAttrs) {
                const QString v = e->attr(a);
                if (v.isEmpty()) continue;
                const auto m = fileKey.match(v);
                out.insert(m.hasMatch() ? m.captured(1) : v);
            }
            // Picture descriptions inside default attribute lists.
            for (auto it = fileKey.globalMatch(e->attr("value")); it.hasNext();)
                out.insert(it.next().captured(1));
        }
    }
    return out;
}

TEST(SkinFiles, EveryPictureExistsAtThreeScales) {
    const QSet<QString> pictures = PicturesNamed();
    ASSERT_GT(pictures.size(), 30);
    const QDir generated(KIV_TEST_SKIN_GENERATED_DIR);
    for (const QString& pic : pictures) {
        const qsizetype dot = pic.lastIndexOf('.');
        const QString at100 = generated.filePath(pic);
        QImageReader plain(at100);
        ASSERT_TRUE(plain.canRead()) << pic.toStdString();
        const QSize base = plain.size();
        for (const auto& [suffix, factor] : {std::pair{"@125", 1.25}, std::pair{"@200", 2.0}}) {
            QImageReader scaled(generated.filePath(pic.left(dot) + suffix + pic.mid(dot)));
            ASSERT_TRUE(scaled.canRead()) << pic.toStdString() << suffix;
            EXPECT_EQ(scaled.size(),
                      QSize(qRound(base.width() * factor), qRound(base.height() * factor)))
                << pic.toStdString() << suffix;
        }
    }
}

}  // namespace
