#pragma once

#include "faces/win32/Dialog.h"
#include "window/BatchAddressDialog.h"
#include "window/WindowModel.h"

namespace korvane::win32 {

// Dialog 134 over window::BatchAddressDialog: addresses for the selected cameras from a start
// address, the same mask, gateway, DNS and login; OK hands them to the model.
class BatchDialog : public Dialog {
public:
    static constexpr int kIdStart = 1050;
    static constexpr int kIdMask = 1051;
    static constexpr int kIdGateway = 1052;
    static constexpr int kIdDns = 1053;
    static constexpr int kIdUser = 1054;
    static constexpr int kIdPassword = 1055;
    static constexpr int kIdOk = 1056;
    static constexpr int kIdCancel = 1057;
    static constexpr int kIdCameras = 1060;
    static constexpr int kIdHint = 1067;

    BatchDialog(window::BatchAddressRequest request, window::WindowModel& model);

protected:
    void OnInit() override;
    bool OnCommand(int id, int code) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;

private:
    window::BatchAddressDialog m_form;
    window::WindowModel& m_model;
};

}  // namespace korvane::win32
