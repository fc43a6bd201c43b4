// Layout rules: nested containers, fixed and shared sizes, padding, inset,
// child padding, floats; tabs, lists, lookups and run-time attributes.

#include "tests/ui/skin_fixture.h"
#include "tests/ui/test_window.h"

#include <QApplication>
#include <QTest>

#include <functional>

using namespace kiv;
using namespace uitest;

namespace {

// Inset 10 leaves 380 x 280 inside 400 x 300. In the top row, c's padding puts it 5 from the right
// edge (x 335) and 4 from the top, 30 high. b takes what is left: 380 - 100 - 4 - 4 - (3 + 50 + 5)
// = 214. mid gets 280 - 40 - 30 - 2 * 5 = 200. close is anchored to mid's right edge at x 390 - 14
// = 376. abs is placed at its pos offset from mid's top-left.
const QByteArray kNested = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="400,300">
 <VerticalLayout name="root" inset="10,10,10,10" childpadding="5">
   <HorizontalLayout name="top" height="40" childpadding="4">
     <Button name="a" width="100"/>
     <Control name="b"/>
     <Button name="c" width="50" padding="3,4,5,6"/>
   </HorizontalLayout>
   <Container name="mid">
     <Control name="fill"/>
     <Button name="close" float="1,0,1,0" pos="-14,2,-2,14"/>
     <Label name="abs" float="true" pos="20,30,70,50"/>
   </Container>
   <Control name="bottom" height="30" width="100"/>
 </VerticalLayout>
</Window>)";

class LayoutTest : public SkinTest {};

TEST_F(LayoutTest, NestedContainersFloatsAndPadding) {
    // Layout units are 96-DPI units whatever the screen: Qt scales the window.
    UseSkin({{"nested.xml", kNested}});
    TestWindow w("nested.xml");
    ASSERT_TRUE(w.Create(nullptr, "t"));
    w.ShowWindow();
    EXPECT_EQ(w.GetClientRect().size(), QSize(400, 300));
    struct Case {
        const char* name;
        QRect at;
    } cases[] = {
        {"top", {10, 10, 380, 40}},   {"a", {10, 10, 100, 40}},    {"b", {114, 10, 214, 40}},
        {"c", {335, 14, 50, 30}},     {"mid", {10, 55, 380, 200}}, {"fill", {10, 55, 380, 200}},
        {"close", {376, 57, 12, 12}}, {"abs", {30, 85, 50, 20}},   {"bottom", {10, 260, 100, 30}},
    };
    for (const Case& c : cases) {
        CControlUI* control = w.FindControl(c.name);
        ASSERT_NE(control, nullptr) << c.name;
        EXPECT_EQ(control->GetPos(), c.at) << c.name;
    }
    // Hiding a fixed child gives its space to the shared one.
    w.FindControl("bottom")->SetVisible(false);
    // With bottom hidden, only one childpadding remains between top and mid, so mid grows to 300 -
    // 20 - 40 - 5 = 235.
    EXPECT_EQ(w.FindControl("mid")->GetPos().height(), 300 - 2 * 10 - 40 - 5);
    // The new width is expected immediately, with no event pumping in between.
    w.FindControl("a")->SetFixedWidth(60);
    EXPECT_EQ(w.FindControl("a")->GetPos().width(), 60);
    w.DestroyWindow();
}

TEST_F(LayoutTest, SharedSpaceThatDoesNotDivideEvenlyIsFilledExactly) {
    // One fixed child of 10 and three shared ones, 3 apart.
    struct Case {
        const char* layout;
        int length;  // the window's length along the layout
    } cases[] = {
        {"VerticalLayout", 100},   {"VerticalLayout", 101},   {"VerticalLayout", 102},
        {"HorizontalLayout", 101}, {"HorizontalLayout", 102},
    };
    constexpr int kFixed = 10, kPadding = 3, kCross = 80;
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1 %2").arg(c.layout).arg(c.length).toStdString());
        const bool vertical = QByteArray(c.layout) == "VerticalLayout";
        const char* along = vertical ? "height" : "width";
        // %3 puts the fixed size on the axis of the layout, and the cross axis is always 80.
        const QByteArray xml =
            QString(R"(<Window size="%1"><%2 childpadding="3">
            <Control name="s0"/><Control name="f" %3="10"/><Control name="s1"/><Control name="s2"/>
            </%2></Window>)")
                .arg(vertical ? QString("80,%1").arg(c.length) : QString("%1,80").arg(c.length),
                     c.layout, along)
                .toUtf8();
        UseSkin({{"box.xml", xml}});
        TestWindow w("box.xml");
        ASSERT_TRUE(w.Create(nullptr, "t"));
        w.ShowWindow();
        // Example: a length of 101 leaves 101 - 10 - 9 = 82, so each share is 27 and s2 gets 82 -
        // 54 = 28. At 102, s2 gets 29.
        const int free = c.length - kFixed - 3 * kPadding;
        const int share = free / 3;
        // Each share in turn, the last one taking what the division left over.
        const struct {
            const char* name;
            int size;
        } expected[] = {{"s0", share}, {"f", kFixed}, {"s1", share}, {"s2", free - 2 * share}};
        // at advances by each size plus the padding. Ending at exactly the length proves there is
        // neither a gap nor an overflow after s2.
        int at = 0;
        for (const auto& e : expected) {
            const QRect r = w.FindControl(e.name)->GetPos();
            const QRect want =
                vertical ? QRect(0, at, kCross, e.size) : QRect(at, 0, e.size, kCross);
            EXPECT_EQ(r, want) << e.name;
            at += e.size + kPadding;
        }
        EXPECT_EQ(at - kPadding, c.length);
        w.DestroyWindow();
    }
}

// Default.xml supplies the default 13-pixel font and a 30 x 20 size for every Button, and Include
// pulls it into align.xml.
TEST_F(LayoutTest, AlignmentMinMaxAndDefaults) {
    UseSkin({{"Default.xml", R"(<Window><Font id="0" name="Sans" size="13" default="true"/>
              <Default name="Button" value="width=&quot;30&quot; height=&quot;20&quot;"/></Window>)"},
             {"align.xml", R"(<Window size="200,100"><Include source="Default.xml"/>
              <HorizontalLayout childalign="center" childvalign="vcenter">
                <Button name="p"/><Button name="q" width="50"/>
                <Control name="r" width="20" maxheight="10" minheight="4"/>
              </HorizontalLayout></Window>)"}});
    TestWindow w("align.xml");
    ASSERT_TRUE(w.Create(nullptr, "t"));
    // Children 30 + 50 + 20 wide, centred in 200; heights centred in 100.
    EXPECT_EQ(w.FindControl("p")->GetPos(), QRect(50, 40, 30, 20));
    EXPECT_EQ(w.FindControl("q")->GetPos(), QRect(80, 40, 50, 20));
    EXPECT_EQ(w.FindControl("r")->GetPos(), QRect(130, 45, 20, 10));
    EXPECT_EQ(static_cast<CLabelUI*>(w.FindControl("p"))->TextFont().pixelSize(), 13);
}

TEST_F(LayoutTest, FindTextVisibilityTagAndAttributes) {
    UseSkin({{"find.xml", R"(<Window size="300,200"><VerticalLayout name="root">
        <Label name="title" text="旧标题" visible="false"/>
        <Button name="go" text="开始" enabled="false" normalimage="n.png"/>
        <Edit name="num" maxchar="11" numberonly="true"/>
        <CheckBox name="ck" selected="true"/>
        <Option name="o1" group="g" selected="true"/><Option name="o2" group="g"/>
      </VerticalLayout></Window>)"}});
    TestWindow w("find.xml");
    ASSERT_TRUE(w.Create(nullptr, "t"));
    w.ShowWindow();
    EXPECT_EQ(w.FindControl("missing"), nullptr);
    CControlUI* title = w.FindControl("title");
    ASSERT_NE(title, nullptr);
    EXPECT_FALSE(title->IsVisible());
    // Both the engine's visibility flag and the Qt widget's own state must agree.
    EXPECT_FALSE(title->isVisible());
    title->SetVisible(true);
    title->SetText("新标题");
    EXPECT_TRUE(title->isVisible());
    EXPECT_EQ(title->GetText(), "新标题");
    auto* go = w.FindControl<CButtonUI>("go");
    ASSERT_NE(go, nullptr);
    EXPECT_FALSE(go->IsEnabled());
    // pushimage is accepted as a name for the pushed image, and GetPushedImage returns the stored
    // description unchanged.
    EXPECT_TRUE(go->SetAttribute("pushimage", "file='p.png' source='0,0,10,10'"));
    EXPECT_EQ(go->GetPushedImage(), "file='p.png' source='0,0,10,10'");
    EXPECT_TRUE(go->SetAttribute("bkimage", "b.png"));
    EXPECT_EQ(go->GetBkImage(), "b.png");
    int item = 7;
    go->SetTag(&item);
    // The tag holds the pointer as given and is read back through a fresh lookup.
    EXPECT_EQ(static_cast<int*>(w.FindControl("go")->GetTag()), &item);

    auto* edit = w.FindControl<CEditUI>("num");
    // numberonly drops the 'a', leaving 13 digits, and maxchar 11 then keeps only the first 11.
    edit->SetText("12a34567890123");
    EXPECT_EQ(edit->GetText(), "12345678901");  // digits only, at most 11
    edit->SetFocus();
    EXPECT_TRUE(edit->IsFocused());

    // The checkbox is read through COptionUI, and selected="true" from the XML must hold.
    EXPECT_TRUE(w.FindControl<COptionUI>("ck")->IsSelected());
    auto* o1 = w.FindControl<COptionUI>("o1");
    auto* o2 = w.FindControl<COptionUI>("o2");
    // o1 and o2 share group g, so activating o2 must deselect o1.
    o2->Activate();
    EXPECT_TRUE(o2->IsSelected());
    EXPECT_FALSE(o1->IsSelected());
}

TEST_F(LayoutTest, TabsSelectPagesAnimatedOrNot) {
    UseSkin({{"tabs.xml", R"(<Window size="200,100"><VerticalLayout>
        <TabLayout name="tab" selectedid="1"><Control name="p0"/><Control name="p1"/><Control name="p2"/></TabLayout>
        <AnimationTabLayout name="slide"><Control name="s0"/><Control name="s1"/></AnimationTabLayout>
      </VerticalLayout></Window>)"}});
    TestWindow w("tabs.xml");
    ASSERT_TRUE(w.Create(nullptr, "t"));
    w.ShowWindow();
    auto* tab = w.FindControl<CTabLayoutUI>("tab");
    EXPECT_EQ(tab->GetCurSel(), 1);
    EXPECT_TRUE(w.FindControl("p1")->IsVisible());
    EXPECT_FALSE(w.FindControl("p0")->IsVisible());
    EXPECT_TRUE(tab->SelectItem(2));
    EXPECT_EQ(tab->GetCurSel(), 2);
    // Index 3 is past the three pages: the call fails and the current selection is kept.
    EXPECT_FALSE(tab->SelectItem(3));
    EXPECT_EQ(tab->GetCurSel(), 2);

    auto* slide = w.FindControl<CAnimationTabLayoutUI>("slide");
    EXPECT_EQ(slide->GetCurSel(), 0);
    EXPECT_TRUE(slide->SelectItem(1));
    EXPECT_EQ(slide->GetCurSel(), 1);
    // In the animated tab, SelectItem updates the current index immediately, but the slide is
    // still running. Only after pumping events is s0 hidden and s1 at the tab's top-left.
    EXPECT_TRUE(slide->IsAnimating());
    Pump(400);
    EXPECT_FALSE(slide->IsAnimating());
    EXPECT_FALSE(w.FindControl("s0")->IsVisible());
    EXPECT_EQ(w.FindControl("s1")->GetPos().topLeft(), slide->GetPos().topLeft());
}

TEST_F(LayoutTest, ListRowsBuiltAtRunTimeInsertedAndFoundInside) {
    UseSkin({{"list.xml", R"(<Window size="300,200"><VerticalLayout>
        <List name="rows" itemselectedbkcolor="#ff3366ff"/></VerticalLayout></Window>)"},
             {"row.xml", R"(<Window><ListContainerElement name="row" height="60">
        <Label name="caption" width="100"/><VerticalLayout><Button name="del" height="20"/></VerticalLayout>
        </ListContainerElement></Window>)"}});
    TestWindow w("list.xml");
    ASSERT_TRUE(w.Create(nullptr, "t"));
    w.ShowWindow();
    auto* list = w.FindControl<CListUI>("rows");
    ASSERT_NE(list, nullptr);
    std::vector<CControlUI*> rows;
    for (int i = 0; i < 5; ++i) {
        CDialogBuilder builder;
        // Each row is a new control tree built from row.xml under the window's paint manager,
        // before it is added to the list.
        CControlUI* row = builder.Create("row.xml", nullptr, w.GetPaintManager());
        ASSERT_NE(row, nullptr);
        w.GetPaintManager()->FindSubControlByName(row, "caption")->SetText(QString::number(i));
        // Inserting at 0 puts the newest row first, so the final order is rows[4], rows[3],
        // rows[2], rows[1], rows[0].
        ASSERT_TRUE(list->AddAt(row, 0));  // newest on top
        rows.push_back(row);
    }
    ASSERT_EQ(list->GetCount(), 5);
    EXPECT_EQ(list->GetItemAt(0), rows[4]);
    EXPECT_EQ(list->GetItemAt(0)->GetPos().top(), list->GetPos().top());
    EXPECT_EQ(list->GetItemAt(1)->GetPos().top(), list->GetPos().top() + 60);
    // Five rows of 60 in 200: the list scrolls.
    EXPECT_EQ(list->GetScrollRange(), 100);
    // Inside one row, by name; walking up from a button reaches the row.
    CControlUI* del = w.GetPaintManager()->FindSubControlByName(rows[2], "del");
    ASSERT_NE(del, nullptr);
    // del's parent is the VerticalLayout inside the row, and that layout's parent is the row.
    EXPECT_EQ(del->GetParent()->GetParent(), rows[2]);
    EXPECT_EQ(w.GetPaintManager()->FindSubControlByName(rows[2], "caption")->GetText(), "2");
    // Clicking a row selects it and tells the window.
    QTest::mouseClick(w.GetPaintManager()->FindSubControlByName(rows[1], "caption"),
                      Qt::LeftButton);
    // rows[1] sits at index 3 in the list. The click must select that index, report it to the
    // window, and record a note naming the list.
    EXPECT_EQ(list->GetCurSel(), 3);
    EXPECT_EQ(w.lastItemSelect, 3);
    EXPECT_TRUE(w.hasNote("itemselect:rows"));
    EXPECT_TRUE(list->Remove(rows[0]));
    EXPECT_EQ(list->GetCount(), 4);
    // rows[0] was at index 4, below the selection, so the selected index does not move.
    EXPECT_EQ(list->GetCurSel(), 3);  // removed below the selection: same row, same index
    list->RemoveAll();
    EXPECT_EQ(list->GetCount(), 0);
    // After RemoveAll, the controls from the removed rows can no longer be found by name.
    EXPECT_EQ(w.FindControl("del"), nullptr);
}

TEST_F(LayoutTest, AShrunkenListBringsItsScrollPositionBackIntoRange) {
    // Five rows of 60 in a list 200 high: scrolled to the end, 100 down.
    UseSkin({{"scroll.xml", R"(<Window size="300,200"><VerticalLayout><List name="rows">
        <Control name="r0" height="60"/><Control name="r1" height="60"/><Control name="r2" height="60"/>
        <Control name="r3" height="60"/><Control name="r4" height="60"/></List></VerticalLayout></Window>)"}});
    // Each case starts scrolled to 100, the end. Removing two rows leaves 180, which fits in 200,
    // so there is nothing to scroll. Removing one leaves 240 - 200 = 40. A window 260 high leaves
    // 300 - 260 = 40. The position must be clamped to the new range.
    struct Case {
        const char* what;
        std::function<void(TestWindow&)> shrink;
        int range;  // what is left to scroll afterwards
    } cases[] = {
        {"two rows removed",
         [](TestWindow& w) {
             auto* list = w.FindControl<CListUI>("rows");
             list->Remove(w.FindControl("r4"));
             list->Remove(w.FindControl("r3"));
         },
         0},
        {"one row removed",
         [](TestWindow& w) { w.FindControl<CListUI>("rows")->Remove(w.FindControl("r4")); }, 40},
        {"window made taller", [](TestWindow& w) { w.ResizeClient(300, 260); }, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestWindow w("scroll.xml");
        ASSERT_TRUE(w.Create(nullptr, "t"));
        w.ShowWindow();
        auto* list = w.FindControl<CListUI>("rows");
        ASSERT_EQ(list->GetScrollRange(), 100);
        list->SetScrollPos(100);
        ASSERT_EQ(list->GetScrollPos(), 100);
        c.shrink(w);
        // The shrink's effects are pumped through before the range and position are read.
        Pump();
        EXPECT_EQ(list->GetScrollRange(), c.range);
        EXPECT_EQ(list->GetScrollPos(), c.range);
        // The rows follow: scrolled by exactly the position, the last one
        // ending at the list's bottom when anything is left to scroll.
        const QRect first = list->GetItemAt(0)->GetPos();
        // The first row is shifted up by the scroll position, so it starts at the list's top minus
        // the position.
        EXPECT_EQ(first.top(), list->GetPos().top() - c.range);
        if (c.range > 0) {
            EXPECT_EQ(list->GetItemAt(list->GetCount() - 1)->GetPos().bottom(),
                      list->GetPos().bottom());
        }
        w.DestroyWindow();
    }
}

}  // namespace
