#pragma once
// The workspace's side of the editing engine: creates it through the component factory, hands
// it the callback of its run and keeps the last error it reported. The run brings every event
// of the engine's thread to this object's thread, so every signal below and the stored error
// are the UI thread's.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "components/editengine/EditEngineInterfaces.h"
#include "media/runs/EngineOptions.h"
#include "media/runs/EngineRun.h"

struct tagEEComponentListRequest;

namespace engine {

struct EngineComponent {
    QString name;
    QString version;  // empty when the engine did not find the module
    QString path;
};

class CEngineConnection : public QObject {
    Q_OBJECT
public:
    explicit CEngineConnection(QObject* parent = nullptr);
    ~CEngineConnection() override;  // detaches the callback

    // Creates the engine and its parameter interface, attaches the callback and sets the
    // language file and work folder. E_FAIL when the engine is missing; E_NOINTERFACE when it is
    // too old to take parameters (IModuleConfig), which the window tells with EngineVersionText.
    HRESULT CreateEditEngine(const QString& languageFile = QString(), const QString& workFolder = QString());
    // Start-up: the component key (when not empty) and the filter profile go to the engine.
    HRESULT SetStartupParameters(const QString& componentsKey, const QString& profile);
    // The maker's components as the engine reports them; empty when it cannot tell. sort sees
    // the engine's list before it is read (it may blank entries).
    std::vector<EngineComponent> ReadComponentList(const std::function<void(tagEEComponentListRequest&)>& sort = {}) const;
    bool HasEngine() const { return m_pControl && m_pConfig; }
    ITrimmerObjControl* Control() const { return m_pControl.Get(); }
    IModuleConfig* Config() const { return m_pConfig.Get(); }
    // The engine's runs: a save starts, polls and finishes its run here.
    CEngineRun& Run() { return m_run; }

    // The user's options every run hands the engine: the flag words, then the common settings
    // record. No CommitChanges: the engine reads the task on its own worker.
    HRESULT SetCommonEditEngineFlags(const EngineOptions& options);
    HRESULT SetString(const GUID& parameter, const QString& text);
    HRESULT GetInt(const GUID& parameter, int32_t* value) const;
    // A text value; E_INVALIDARG when the engine gives no text for it.
    HRESULT GetString(const GUID& parameter, QString* value) const;

    // The last failure the engine reported (S_FALSE notices are warnings and never stored).
    void SetEngineError(HRESULT code, const QString& text);
    void ClearEngineError();
    HRESULT GetLastEngineError() const;
    QString GetLastEngineErrorText() const;

signals:
    void started();
    void stopped();
    void errorReported(HRESULT code, const QString& text);
    void warningReported(const QString& text);

private:
    void OnEngineError(HRESULT code, const QString& text);

    ComPtr<ITrimmerObjControl> m_pControl;
    ComPtr<IModuleConfig> m_pConfig;
    CEngineRun m_run;
    HRESULT m_hrError = S_OK;  // UI thread, as every field here
    QString m_strError;
};

// "Can't start trim process ( <text> HRESULT: 0x80070070 )."
QString StartTrimErrorText(HRESULT hr);
// What the user is told of an engine without IModuleConfig.
QString EngineVersionText();
// text + "\n" + the code's text + " HRESULT: 0x..."
QString HresultErrorText(const QString& text, HRESULT hr);
// The system's text for a code, or "Unknown Error.".
QString SystemErrorText(HRESULT hr);

} // namespace engine
