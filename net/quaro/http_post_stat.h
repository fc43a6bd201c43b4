#pragma once
// The progress of a post, copied out by value. Every accessor refuses to
// answer (code 0) while no post runs. Counters are 32-bit and every addition
// is checked (112 on overflow).

#include <QString>

#include <cstdint>
#include <optional>

namespace Quaro {

class CHttpPostStatT {
public:
    bool IsActive() const { return active_; }

    std::uint32_t ActualTotalByte() const;
    std::uint32_t ActualPostedByte() const;
    std::uint32_t TotalByte() const;
    std::uint32_t PostedByte() const;
    std::uint32_t TotalCount() const;
    std::uint32_t PostedCount() const;
    std::uint32_t FileCount() const;
    std::uint32_t PostedFileCount() const;
    QString CurrParam() const;
    std::optional<QString> CurrFile() const;  // null for a text parameter
    std::uint32_t CurrParamTotalByte() const;
    std::uint32_t CurrParamPostedByte() const;
    std::uint32_t CurrParamRemainByte() const;
    bool CurrParamIsFile() const;
    bool CurrParamIsComplete() const;
    bool IsComplete() const;

    // Used by the client while it posts.
    void Start(std::uint32_t actualTotal, std::uint32_t total, std::uint32_t count,
               std::uint32_t files);
    void Reset() { *this = CHttpPostStatT(); }
    void AddPostedBytes(std::uint64_t n);        // value and file bytes
    void AddActualPostedBytes(std::uint64_t n);  // every body byte
    void StartEntry(const QString& name, std::uint64_t size, bool isFile, const QString& path);
    // The same record naming a parameter without counting it as begun.
    void NameCurrent(const QString& name, std::uint32_t size, bool isFile, const QString& path);

private:
    void Check(const char* accessor) const;

    bool active_ = false;
    std::uint32_t actualTotal_ = 0, actualPosted_ = 0, total_ = 0, posted_ = 0;
    std::uint32_t totalCount_ = 0, postedCount_ = 0, fileCount_ = 0, postedFileCount_ = 0;
    QString currParam_;
    std::optional<QString> currFile_;
    std::uint32_t currTotal_ = 0, currPosted_ = 0;
};

// a + b, or 112 when it does not fit 32 bits.
std::uint32_t CheckedAdd32(std::uint32_t a, std::uint64_t b);

}  // namespace Quaro
