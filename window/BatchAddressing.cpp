#include "window/BatchAddressing.h"

#include <algorithm>

#include "texts/AddedTexts.h"
#include "texts/BatchTexts.h"
#include "util/NameDisplay.h"
#include "window/NetworkSettingsDialog.h"

namespace korvane::window {

namespace {

using Text = texts::BatchCameraText;
using State = BatchCameraStatus::State;
using Why = BatchCameraStatus::Why;

// How much of a camera's or a host's own words the cell quotes.
constexpr std::size_t kQuotedCharacters = 60;

std::string RefusalText(const core::PlanReason& reason, texts::LanguageIndex language) {
    const auto cell = [&](Text which, std::string_view first = {}, std::string_view second = {}) {
        return texts::BatchCamera(language, which, first, second);
    };
    switch (reason.problem) {
        case core::PlanProblem::HeldByHost:
            return cell(Text::HeldByHost, reason.value, reason.holder);
        case core::PlanProblem::HeldByCamera:
            return cell(Text::HeldByCamera, reason.value,
                        util::ToShortDisplayText(reason.holder, kQuotedCharacters));
        case core::PlanProblem::AddressTwice:
            return cell(Text::AddressTwice, reason.value);
        case core::PlanProblem::UnsafeSettings:
            if (reason.settings) {
                return cell(Text::Refused,
                            texts::SettingsMessage(
                                language, FieldOfIssue(reason.settings->field),
                                static_cast<texts::SettingsProblemText>(reason.settings->problem)));
            }
            break;
        default:
            break;
    }
    return cell(Text::OtherRefused);
}

}  // namespace

std::string BatchCameraText(const BatchCameraStatus& status, texts::LanguageIndex language) {
    const auto cell = [&](Text which, std::string_view first = {}) {
        return texts::BatchCamera(language, which, first);
    };
    switch (status.state) {
        case State::Waiting:
            return cell(Text::Waiting);
        case State::Sent:
            return cell(Text::Sent, status.address);
        case State::Seen:
            return cell(Text::Seen, status.address);
        case State::WaitsForRestart:
            return cell(Text::WaitsForRestart, status.address);
        case State::Failed:
            break;
    }
    switch (status.why) {
        case Why::None:
        case Why::Gone:
            return cell(Text::Gone);
        case Why::NoFreeAddress:
            return cell(Text::NoFreeAddress);
        case Why::Refused:
            return status.reason ? RefusalText(*status.reason, language) : cell(Text::OtherRefused);
        case Why::OtherRefused:
            return cell(Text::OtherRefused);
        case Why::NotAnswering:
            return cell(Text::NotAnswering);
        case Why::NotSeen:
            return cell(Text::NotSeen, status.address);
        case Why::Differs:
            return cell(Text::Differs);
        case Why::Service:
            if (status.serviceError && status.serviceError->kind == protocols::ServiceErrorKind::LoginRefused)
                return cell(Text::LoginRefused);
            if (status.serviceError &&
                (status.serviceError->kind == protocols::ServiceErrorKind::Unreachable ||
                 status.serviceError->kind == protocols::ServiceErrorKind::Timeout))
                return cell(Text::Unreachable);
            return cell(
                Text::ServiceFailed,
                status.serviceError
                    ? "(" + util::ToShortDisplayText(status.serviceError->text, kQuotedCharacters) + ")"
                    : std::string());
        case Why::Task:
            return cell(Text::TaskFailed, util::ToShortDisplayText(status.detail, kQuotedCharacters));
    }
    return {};
}

BatchCameraStatus StatusOfRefusal(const std::vector<core::PlanReason>& reasons, const std::string& p2pId,
                                  const std::string& address) {
    BatchCameraStatus status;
    status.state = State::Failed;
    status.why = Why::OtherRefused;
    status.address = address;
    for (const core::PlanReason& reason : reasons) {
        const bool mine = reason.camera == p2pId || std::find(reason.cameras.begin(), reason.cameras.end(),
                                                              p2pId) != reason.cameras.end();
        if (!mine) continue;
        status.why = Why::Refused;
        status.reason = reason;
        break;
    }
    return status;
}

BatchCameraStatus StatusOfOutcome(const core::ApplyOutcome& outcome, const std::string& address) {
    BatchCameraStatus status;
    status.address = address;
    status.state = State::Failed;
    switch (outcome.result) {
        case core::ApplyResult::Done:
        case core::ApplyResult::AlreadyAsPlanned:
            status.state = State::Seen;
            break;
        case core::ApplyResult::WaitsForRestart:
            status.state = State::WaitsForRestart;
            break;
        case core::ApplyResult::NotAnswering:
            status.why = Why::NotAnswering;
            break;
        case core::ApplyResult::NotSeen:
            status.why = Why::NotSeen;
            break;
        case core::ApplyResult::Differs:
            status.why = Why::Differs;
            break;
        case core::ApplyResult::Failed:
            status.why = Why::Service;
            status.serviceError = outcome.serviceError;
            break;
    }
    return status;
}

void BatchStatuses::Begin(std::vector<std::string> keys) {
    m_keys = std::move(keys);
    m_status.clear();
    for (const std::string& key : m_keys) m_status[key] = BatchCameraStatus{};
}

bool BatchStatuses::Update(std::size_t index, BatchCameraStatus status, bool unlessEnded) {
    if (index >= m_keys.size()) return false;
    if (unlessEnded && m_status[m_keys[index]].Ended()) return false;
    m_status[m_keys[index]] = std::move(status);
    return true;
}

const BatchCameraStatus* BatchStatuses::Of(const std::string& key) const {
    const auto found = m_status.find(key);
    return found == m_status.end() ? nullptr : &found->second;
}

std::size_t BatchStatuses::Taken() const {
    return static_cast<std::size_t>(std::count_if(m_status.begin(), m_status.end(),
                                                  [](const auto& entry) { return entry.second.Taken(); }));
}

}  // namespace korvane::window
