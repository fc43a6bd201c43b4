#pragma once
// The partner settings that ship with the program in oem.ini beside the
// executable, and where the skin archive lies in memory.

#include <QString>

#include <cstddef>

namespace kiv {

class COemConfig {
public:
    static COemConfig& Instance();

    // Reads "Partner"/"Id" (default "900") and "main"/"title" (default 0).
    void Load(const QString& oemIniPath);
    // oem.ini in the application folder.
    void Load();

    QString partnerId() const { return partnerId_; }
    int titleSwitch() const { return title_; }
    // The caption the main window's title label shows for the title switch.
    QString ProductTitle() const;

    void SetSkinArchive(const unsigned char* data, std::size_t size) {
        skinData_ = data;
        skinSize_ = size;
    }
    const unsigned char* skinData() const { return skinData_; }
    std::size_t skinSize() const { return skinSize_; }

private:
    QString partnerId_;
    int title_ = 0;
    const unsigned char* skinData_ = nullptr;
    std::size_t skinSize_ = 0;
};

inline constexpr char kDefaultPartnerId[] = "900";
// Title switch 1 picks the partner's product name; any other value ours.
inline constexpr char kPartnerProductTitle[] = "Orvan视频格式转换器";
inline constexpr char kProductTitle[] = "Kivex视频格式转换器";

}  // namespace kiv
