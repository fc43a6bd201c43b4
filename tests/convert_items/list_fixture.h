#pragma once
// A list with a recording view in place of the window: elements are plain
// objects kept in screen order, messages are answered from a script, and
// cover reports come through a real message port on the test's main thread.

#include "convert/cover_worker.h"
#include "convert/video_item.h"
#include "convert/video_list.h"
#include "item_clips.h"
#include "ui/engine/window_message.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

namespace itemtest {

struct ShownMessage {
    QString key;
    int kind;
    bool wantNo;
    QString name;
};

class RecordingView : public kiv::ItemListView {
public:
    QObject* BuildElement(kiv::VideoItem& item) override {
        if (failBuild) return nullptr;
        auto* element = new QObject(&root);
        element->setObjectName(item.newName);
        return element;
    }
    void InsertElementAtTop(QObject* element) override { screen.push_front(element); }
    void RemoveElement(QObject* element) override {
        for (auto it = screen.begin(); it != screen.end(); ++it)
            if (*it == element) {
                delete *it;
                screen.erase(it);
                return;
            }
        ADD_FAILURE() << "removing an element that is not shown";
    }
    void RemoveTopElement() override {
        ASSERT_FALSE(screen.empty());
        delete screen.front();
        screen.pop_front();
    }
    void ShowEmptyFrame(bool empty) override {
        emptyFrameShown = empty;
        ++emptyFrameCalls;
    }
    void ShowCover(kiv::VideoItem& item) override { covered.push_back(item.coverPath); }
    int ShowMessage(const QString& key, int kind, bool wantNo, const QString& name) override {
        messages.push_back({key, kind, wantNo, name});
        return answer;
    }

    QObject root;
    std::deque<QObject*> screen;  // top first
    bool failBuild = false;
    bool emptyFrameShown = false;
    int emptyFrameCalls = 0;
    std::vector<QString> covered;
    std::vector<ShownMessage> messages;
    int answer = kiv::kAnswerYes;
};

// Stands in for the main window's handler of the cover report.
class CoverWindow : public kiv::MessageHandler {
public:
    kiv::LRESULT HandleCustomMessage(unsigned msg, kiv::WPARAM w, kiv::LPARAM l,
                                     bool& handled) override {
        if (msg != kiv::WM_COVER_READY) return 0;
        handled = true;
        ++reports;
        if (list && !list->OnCoverReady(w, l)) ++dropped;
        return 0;
    }
    kiv::VideoList* list = nullptr;
    int reports = 0;
    int dropped = 0;
};

class ListTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        port = kiv::MessagePort::Create(&window);
        list = std::make_unique<kiv::VideoList>(
            &view, port, kiv::CoverOptions{program, QDir(tmp.path()).filePath("video_cover")});
        window.list = list.get();
    }
    void TearDown() override {
        // Every worker reports before the list and the port go.
        EXPECT_TRUE(kiv::WaitForCoverWorkers(60000));
        list.reset();
        port->Detach();
    }
    QString Path(const QString& name) const { return QDir(tmp.path()).filePath(name); }
    QString coverFolder() const { return list->coverOptions().folder; }

    // Adds n more different videos: copies of one clip, each longer than the
    // one before, so that none is refused as a copy of another.
    std::vector<kiv::VideoItem*> AddCopies(int n) {
        std::vector<kiv::VideoItem*> items;
        for (int i = 0; i < n; ++i) {
            ++copies_;
            const QString path = Path(QStringLiteral("copies/c%1.mp4").arg(copies_));
            EXPECT_TRUE(itemtest::CopyClip("clip.mp4", path));
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::Append));
            f.write(QByteArray(4096 * copies_, '\0'));
            f.close();
            items.push_back(list->AddVideo(path).item);
            EXPECT_NE(items.back(), nullptr) << path.toStdString();
        }
        return items;
    }

    QTemporaryDir tmp;
    QString program = QStringLiteral("ffmpeg");
    RecordingView view;
    CoverWindow window;
    std::shared_ptr<kiv::MessagePort> port;
    std::unique_ptr<kiv::VideoList> list;
    int copies_ = 0;
};

}  // namespace itemtest
