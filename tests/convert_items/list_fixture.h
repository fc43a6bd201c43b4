#pragma once
// A list with a recording view in place of the window: elements are plain
// objects kept in screen order, messages are answered from a script, and
// cover reports come through the list's real report target on the test's
// main thread.

#include "convert/cover_worker.h"
#include "convert/video_item.h"
#include "convert/video_list.h"
#include "item_clips.h"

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

class ListTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        list = std::make_unique<kiv::VideoList>(
            &view, kiv::CoverOptions{program, QDir(tmp.path()).filePath("video_cover")});
    }
    void TearDown() override {
        // Every worker reports before the list goes.
        EXPECT_TRUE(kiv::WaitForCoverWorkers(60000));
        list.reset();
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
    std::unique_ptr<kiv::VideoList> list;
    int copies_ = 0;
};

}  // namespace itemtest
