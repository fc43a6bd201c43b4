#pragma once
// The update checker. It exists once per process; its construction fixes
// the machine code that statistics and account requests carry.

#include <QString>

namespace kiv {

class CUpdate {
public:
    // Created on first use; start-up asks for it before it fills the
    // statistics client.
    static CUpdate& Instance();

    // The 16-character machine code, or empty when none could be fixed.
    QString MachineCode() const { return machineCode_; }

private:
    CUpdate();
    QString machineCode_;
};

}  // namespace kiv
