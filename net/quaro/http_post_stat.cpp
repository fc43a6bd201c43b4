/*
 * Keeps the running counters of one post and answers queries about them. The client calls Start to
 * reset and activate the record, then StartEntry or NameCurrent as each parameter begins, and
 * AddPostedBytes and AddActualPostedBytes as bytes go out. Every getter first goes through Check
 * and throws while the record is inactive. Overall bytes, bytes of the current parameter and
 * counts are kept apart, and every increment passes through CheckedAdd32.
 */
#include "net/quaro/http_post_stat.h"

#include "net/quaro/http_exception.h"

#include <limits>
#include <string>

namespace Quaro {

// Adds in 64 bits so the true sum is seen before narrowing, and the separate test on b keeps a
// huge b from wrapping the 64-bit sum itself; for example a = 4294967295 and b = 1 gives
// 4294967296, which exceeds the 32-bit maximum and throws.
std::uint32_t CheckedAdd32(std::uint32_t a, std::uint64_t b) {
    const std::uint64_t sum = std::uint64_t{a} + b;
    if (b > std::numeric_limits<std::uint32_t>::max() ||
        sum > std::numeric_limits<std::uint32_t>::max())
        ThrowHttpError(HTTPCLIENT_ERR_ARITHMETIC_OVERFLOW);
    return static_cast<std::uint32_t>(sum);
}

void CHttpPostStatT::Check(const char* accessor) const {
    if (active_) return;
    // The message names the accessor that was called, e.g. "CHttpPostStatT::TotalByte".
    const std::string where = std::string("CHttpPostStatT::") + accessor;
    ThrowArgError(where.c_str(), "The post context is not active.");
}

std::uint32_t CHttpPostStatT::ActualTotalByte() const {
    Check("ActualTotalByte");
    return actualTotal_;
}
std::uint32_t CHttpPostStatT::ActualPostedByte() const {
    Check("ActualPostedByte");
    return actualPosted_;
}
std::uint32_t CHttpPostStatT::TotalByte() const {
    Check("TotalByte");
    return total_;
}
std::uint32_t CHttpPostStatT::PostedByte() const {
    Check("PostedByte");
    return posted_;
}
std::uint32_t CHttpPostStatT::TotalCount() const {
    Check("TotalCount");
    return totalCount_;
}
std::uint32_t CHttpPostStatT::PostedCount() const {
    Check("PostedCount");
    return postedCount_;
}
std::uint32_t CHttpPostStatT::FileCount() const {
    Check("FileCount");
    return fileCount_;
}
std::uint32_t CHttpPostStatT::PostedFileCount() const {
    Check("PostedFileCount");
    return postedFileCount_;
}
QString CHttpPostStatT::CurrParam() const {
    Check("CurrParam");
    return currParam_;
}
std::optional<QString> CHttpPostStatT::CurrFile() const {
    Check("CurrFile");
    return currFile_;
}
std::uint32_t CHttpPostStatT::CurrParamTotalByte() const {
    Check("CurrParamTotalByte");
    return currTotal_;
}
std::uint32_t CHttpPostStatT::CurrParamPostedByte() const {
    Check("CurrParamPostedByte");
    return currPosted_;
}
std::uint32_t CHttpPostStatT::CurrParamRemainByte() const {
    Check("CurrParamRemainByte");
    // Unsigned difference, e.g. 100 total and 40 posted leaves 60.
    return currTotal_ - currPosted_;
}
bool CHttpPostStatT::CurrParamIsFile() const {
    Check("CurrParamIsFile");
    return currFile_.has_value();
}
bool CHttpPostStatT::CurrParamIsComplete() const {
    Check("CurrParamIsComplete");
    return currTotal_ == currPosted_;
}
bool CHttpPostStatT::IsComplete() const {
    Check("IsComplete");
    // Compares the counters of every body byte, not the value-and-file byte counters.
    return actualPosted_ == actualTotal_;
}

// Starting from a default instance clears the posted counters and current-parameter fields of any
// earlier post; only the four totals passed in are set before the record turns active.
void CHttpPostStatT::Start(std::uint32_t actualTotal, std::uint32_t total, std::uint32_t count,
                           std::uint32_t files) {
    *this = CHttpPostStatT();
    active_ = true;
    actualTotal_ = actualTotal;
    total_ = total;
    totalCount_ = count;
    fileCount_ = files;
}

void CHttpPostStatT::AddPostedBytes(std::uint64_t n) {
    // Both sums are checked before either changes.
    const std::uint32_t posted = CheckedAdd32(posted_, n);
    const std::uint32_t current = CheckedAdd32(currPosted_, n);
    // Committed only after both checks pass, so a throw leaves the overall and the
    // current-parameter counters in step.
    posted_ = posted;
    currPosted_ = current;
}

void CHttpPostStatT::AddActualPostedBytes(std::uint64_t n) {
    actualPosted_ = CheckedAdd32(actualPosted_, n);
}

void CHttpPostStatT::StartEntry(const QString& name, std::uint64_t size, bool isFile,
                                const QString& path) {
    // All three new values are checked before any field changes, so an overflow leaves the record
    // as it was; the 64-bit size is narrowed by adding it to 0, which throws when it exceeds
    // 4294967295.
    const std::uint32_t count = CheckedAdd32(postedCount_, 1);
    const std::uint32_t files = isFile ? CheckedAdd32(postedFileCount_, 1) : postedFileCount_;
    const std::uint32_t total = CheckedAdd32(0, size);
    postedCount_ = count;
    postedFileCount_ = files;
    NameCurrent(name, total, isFile, path);
}

void CHttpPostStatT::NameCurrent(const QString& name, std::uint32_t size, bool isFile,
                                 const QString& path) {
    // Resets currPosted_ to 0 without touching postedCount_; a path is kept only when isFile is
    // true, so a text parameter reads back as no file.
    currParam_ = name;
    currFile_ = isFile ? std::optional<QString>(path) : std::nullopt;
    currTotal_ = size;
    currPosted_ = 0;
}

}  // namespace Quaro
