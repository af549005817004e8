// The window model's batch addressing (dialog 134 and the assignment column).
#include <algorithm>
#include <set>

#include "device/Identity.h"
#include "window/CoreWork.h"
#include "window/WindowModel.h"

namespace korvane::window {

void WindowModel::OpenBatchAddressing() {
    // The cameras in the order the person sees them, which is the order the addresses go in.
    std::vector<CameraIdentity> cameras;
    std::vector<std::string> keys;
    BatchAddressRequest request;
    std::set<std::int32_t> protocols;
    for (const int row : ArrangedRows()) {
        if (!std::binary_search(m_selection.begin(), m_selection.end(), row)) continue;
        const std::optional<CameraIdentity> camera = IdentityOfRow(row);
        if (!camera) continue;
        if (cameras.empty()) {
            const device::DeviceRecord& record = m_rows.Row(row)->entry.record;
            request.start = std::string(device::ReadText(record.ip));
            request.mask = std::string(device::ReadText(record.mask));
            request.gateway = std::string(device::ReadText(record.gateway));
            request.dns = std::string(device::ReadText(record.dns));
        }
        protocols.insert(camera->protocol);
        cameras.push_back(*camera);
        keys.push_back(device::IdentityKey(m_rows.Row(row)->entry));
    }
    if (cameras.empty()) return;
    m_batchCameras = std::move(cameras);
    m_batchKeys = std::move(keys);
    request.cameras = m_batchCameras.size();
    request.protocols.assign(protocols.begin(), protocols.end());
    request.user = IpMatchLogin().user;
    request.language = m_language;
    m_view.OpenBatchAddressing(request);
}

void WindowModel::AssignAddresses(const BatchAddressSettings& settings) {
    if (m_closed || m_assignBusy || m_batchCameras.empty()) return;
    m_assignBusy = true;
    m_view.BusyChanged();
    if (settings.login) {
        RunBatch(settings, *settings.login);
        return;
    }
    // The stored login may take seconds to read.
    WithCredentials([this, settings] { RunBatch(settings, IpMatchLogin()); });
}

void WindowModel::RunBatch(BatchAddressSettings settings, device::Credentials login) {
    if (m_closed) return;
    settings.login.reset();
    m_batch.Begin(m_batchKeys);
    const std::uint64_t batch = ++m_batchNumber;
    Status assigning{Status::Kind::Assigning};
    assigning.count = m_batchCameras.size();
    SetStatus(std::move(assigning));
    m_view.ArrangementChanged();
    const auto idle = [this] {
        m_assignBusy = false;
        m_view.BusyChanged();
    };
    BatchProgress progress = [post = m_tasks.Poster(), this, batch](std::size_t camera,
                                                                    const BatchCameraStatus& status) {
        post([this, batch, camera, status] { OnBatchProgress(batch, camera, status); });
    };
    m_tasks.Run(
        TaskRunner::Order::InOrder,
        [devices = SharedDevices(), cameras = m_batchCameras, settings, login, progress] {
            return AssignAddressesWork(*devices, cameras, settings, login, progress);
        },
        [this, idle](const std::vector<BatchCameraStatus>& statuses) {
            idle();
            for (std::size_t i = 0; i < statuses.size(); ++i) m_batch.Update(i, statuses[i]);
            Status assigned{Status::Kind::Assigned};
            assigned.count = m_batch.Taken();
            assigned.total = m_batch.Cameras();
            SetStatus(std::move(assigned));
            m_view.ArrangementChanged();
            OnListRebuilt();
        },
        [this, idle](const TaskFailure& failure) {
            idle();
            for (std::size_t i = 0; i < m_batch.Cameras(); ++i) {
                BatchCameraStatus failed;
                failed.state = BatchCameraStatus::State::Failed;
                failed.why = BatchCameraStatus::Why::Task;
                failed.detail = failure.reason;
                m_batch.Update(i, failed, true);
            }
            m_view.ArrangementChanged();
            ShowTaskFailure(failure, MessageTitle::Window);
            OnListRebuilt();
        });
}

void WindowModel::OnBatchProgress(std::uint64_t batch, std::size_t camera, const BatchCameraStatus& status) {
    // A step that arrives after its batch ended says nothing new.
    if (m_closed || !m_assignBusy || batch != m_batchNumber) return;
    if (m_batch.Update(camera, status)) m_view.ArrangementChanged();
}

}  // namespace korvane::window
