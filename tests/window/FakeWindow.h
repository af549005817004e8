#pragma once

// What the window model's tests put around it: a task runner that runs nothing until the test says
// so, and a view that writes down what the model asked of it.

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "window/TaskRunner.h"
#include "window/WindowView.h"

namespace korvane::testing {

class FakeRunner : public window::TaskRunner {
public:
    struct Task {
        Order order;
        Job job;
        Failed failed;
    };

    void Submit(Order order, Job job, Failed failed) override {
        if (!closed) tasks.push_back({order, std::move(job), std::move(failed)});
    }
    std::function<void(std::function<void()>)> Poster() const override {
        return [this](std::function<void()> call) {
            if (!closed) posted.push_back(std::move(call));
        };
    }
    bool Close(std::chrono::milliseconds, std::function<void()>) override {
        closed = true;
        tasks.clear();
        return true;
    }
    bool InOrderBusy() const override {
        for (const Task& task : tasks) {
            if (task.order == Order::InOrder) return true;
        }
        return false;
    }

    // Runs the oldest task and delivers what it brings back, as a face's runner does: its result,
    // or its failure when it throws.
    void RunNext() {
        Task task = Take();
        std::function<void()> finish;
        try {
            finish = task.job();
        } catch (...) {
            if (task.failed)
                finish = [failed = task.failed, failure = window::CurrentTaskFailure()] { failed(failure); };
        }
        if (finish && !closed) finish();
    }
    // Ends the oldest task as if it had thrown, without running it.
    void FailNext(std::string reason) {
        Task task = Take();
        if (task.failed) task.failed({window::TaskFailure::Kind::Exception, std::move(reason)});
    }
    void DropNext() { Take(); }

    std::deque<Task> tasks;
    mutable std::vector<std::function<void()>> posted;
    bool closed = false;

private:
    Task Take() {
        Task task = std::move(tasks.front());
        tasks.pop_front();
        return task;
    }
};

class FakeView : public window::WindowView {
public:
    void SearchRequested() override { ++searchesRequested; }
    void BusyChanged() override { ++busyChanges; }
    void TextsChanged() override { ++textChanges; }
    void ArrangementChanged() override { ++arrangementChanges; }
    void ShowMessage(const window::Message& message) override { messages.push_back(message); }
    void Ask(const window::Question& question, std::function<void(bool)> answer) override {
        questions.push_back(question);
        bool yes = answerYes;
        if (!answers.empty()) {
            yes = answers.front();
            answers.pop_front();
        }
        answer(yes);
    }
    // Dialog 133: the next of `logins`, and Cancel when none is left.
    void AskCredentials(const window::CredentialsRequest& request,
                        std::function<void(std::optional<window::CredentialsEntered>)> answer) override {
        credentialRequests.push_back(request);
        std::optional<window::CredentialsEntered> entered;
        if (!logins.empty()) {
            entered = std::move(logins.front());
            logins.pop_front();
        }
        answer(std::move(entered));
    }
    void ShowVersions(std::string_view system, std::string_view app) override {
        versions.push_back(std::string(system) + "|" + std::string(app));
    }
    void ShowOnvifInformation(const protocols::DeviceInformation& information) override {
        information_.push_back(information);
    }
    void OpenNetworkSettings(const window::NetworkSettingsRequest& request) override {
        settingsDialogs.push_back(request);
    }
    void ShowAbout() override { ++abouts; }
    void OpenClockDialog(const window::MaintenanceDialogRequest& request) override {
        clockDialogs.push_back(request);
    }
    void OpenPasswordDialog(const window::MaintenanceDialogRequest& request) override {
        passwordDialogs.push_back(request);
    }
    void OpenBatchAddressing(const window::BatchAddressRequest& request) override {
        batchDialogs.push_back(request);
    }

    int searchesRequested = 0;
    int busyChanges = 0;
    int textChanges = 0;
    int arrangementChanges = 0;
    int abouts = 0;
    bool answerYes = false;
    // Answers to the questions in turn, before answerYes.
    std::deque<bool> answers;
    std::deque<std::optional<window::CredentialsEntered>> logins;
    std::vector<window::CredentialsRequest> credentialRequests;
    std::vector<window::Message> messages;
    std::vector<window::Question> questions;
    std::vector<std::string> versions;
    std::vector<protocols::DeviceInformation> information_;
    std::vector<window::NetworkSettingsRequest> settingsDialogs;
    std::vector<window::MaintenanceDialogRequest> clockDialogs;
    std::vector<window::MaintenanceDialogRequest> passwordDialogs;
    std::vector<window::BatchAddressRequest> batchDialogs;
};

}  // namespace korvane::testing
