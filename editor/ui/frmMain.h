#pragma once
// frmMain: the editor's one main window. It exists once for the whole run; the model, file,
// flow and transfer procedures reach its controls directly, so every named control is a
// public member carrying the same objectName.
//
// Control arrays keep their name with the index appended: chkEmergMsg_0 to chkEmergMsg_19,
// chkRegMsg_0 to chkRegMsg_39. The status bar's panels are StatusBarMain_Panel1 to _Panel5.

#include "editor/model/ProjectModel.h"
#include "editor/transfer/FileList.h"
#include "platform/Component.h"

#include <QMainWindow>

#include <array>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QUrl;
class ScriptTextBox;

class frmMain : public QMainWindow, public MainView {
    Q_OBJECT
public:
    // The procedures that the window's commands hand over to. They default to the editor's
    // own; a test replaces them to see what a command runs without opening its dialogs.
    struct Procedures {
        std::function<void()> newProjectWithPrompt;
        std::function<void()> openProjectWithPrompt;
        std::function<void()> saveProject;         // File, Save: the project under its folder and name
        std::function<void()> saveCurrentProject;  // the toolbar's SAVE
        std::function<void()> saveProjectAs;
        std::function<void()> showAboutBox;
        std::function<void()> runStartupChoice;    // the first activation
        std::function<std::string(QWidget*)> runMessageWizard;
        std::function<void(const QUrl&)> openDocument;  // the desktop's "open" (help file)
        std::function<void()> uploadToDevice;      // Link, Upload and the toolbar's UPLOAD
        std::function<void()> downloadFromDevice;  // Link, Download and the toolbar's DOWNLOAD
    };

    // Creates the window and runs its load step.
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    Procedures procedures;

    // Where a tree node keeps its key ("ROOT", "C1", "R5", ...).
    static constexpr int kNodeKeyRole = Qt::UserRole;
    static std::string NodeKeyOf(const QTreeWidgetItem* node);

    // --- MainView: the window's part of the document state ---
    void RefreshMainView() override;
    void EnterNoProjectState() override;
    void ShowBareCaption() override;
    void ShowModifiedState(bool modified) override;
    void EnterProjectState(bool enableUploadButton) override;
    void ShowProjectName() override;

    void UpdateCaption();
    // The caption as the program set it ("Tarvo Message Editor - [Demo*]"). The window's
    // title property holds it with Qt's modification placeholder escaped.
    const std::string& Caption() const { return caption_; }

    // Toolbar button 1 to 6 (4 is the separator).
    QAction* ToolbarButton(int number) const;

    // --- event handlers ---
    void Form_Activate();
    void trvSystem_NodeClick(QTreeWidgetItem* node);
    void optEthernet_Click();
    void txtSystemIP_Change();
    void trvMsg_NodeClick(QTreeWidgetItem* node);
    void btnEditMessage_Click();
    void btnMsgApply_Click();
    void txtMsg_Change();

    void miFileNew_Click();
    void miFileOpen_Click();
    void miFileSave_Click();
    void miFileSaveAs_Click();
    void miFileExit_Click();
    void miLinkUpload_Click();
    void miLinkDownload_Click();
    void miOptionSystemCfg_Click();
    void miOptionModbusSetting_Click();
    void miVarLst_Click();
    void miOptionMsgLst_Click();
    void miHelpContext_Click();
    void miHelpAbout_Click();
    void ToolbarMain_ButtonClick(QAction* button);

    // --- menus ---
    QMenu* mnuFile = nullptr;
    QAction* miFileNew = nullptr;
    QAction* miFileOpen = nullptr;
    QAction* miFileSave = nullptr;
    QAction* miFileSaveAs = nullptr;
    QAction* mmn = nullptr;
    QAction* miFileExit = nullptr;
    QMenu* mnuLink = nullptr;
    QAction* miLinkUpload = nullptr;
    QAction* miLinkDownload = nullptr;
    QMenu* mnuOption = nullptr;
    QAction* miOptionSystemCfg = nullptr;
    QAction* miOptionModbusSetting = nullptr;
    QAction* miVarLst = nullptr;
    QAction* miOptionMsgLst = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction* miHelpContext = nullptr;
    QAction* miHelpAbout = nullptr;

    // --- toolbar and status bar ---
    QToolBar* ToolbarMain = nullptr;
    std::vector<QPixmap> ImageListMain;
    QStatusBar* StatusBarMain = nullptr;
    std::array<QLabel*, 5> StatusBarPanels{};

    // --- the two frames ---
    QGroupBox* fraSystemInfo = nullptr;
    QTreeWidget* trvSystem = nullptr;
    QGroupBox* fraDetails = nullptr;
    QTabWidget* tabDetails = nullptr;

    // --- tab 0, System ---
    QLabel* lblSystemCfgName = nullptr;
    QLineEdit* txtSystemName = nullptr;
    QGroupBox* frameCommunication = nullptr;
    QRadioButton* optEthernet = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* txtSystemIP = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* txtPort = nullptr;
    QGroupBox* frameDeviceConfig = nullptr;
    QLabel* Label36 = nullptr;
    QLineEdit* Text1 = nullptr;

    // --- tab 1, Modbus Setting ---
    QGroupBox* Frame1 = nullptr;  // regular messages
    QGroupBox* Frame2 = nullptr;  // emergency messages
    QGroupBox* Frame3 = nullptr;  // float variables
    QGroupBox* Frame4 = nullptr;  // boolean variables
    QLineEdit* txtStdAddr = nullptr;
    QLineEdit* txtNewStdAddr = nullptr;
    QLineEdit* txtAltAddr = nullptr;
    QLineEdit* txtNewAltAddr = nullptr;
    QLineEdit* txtAIAddr = nullptr;
    QLineEdit* txtNewAIAddr = nullptr;
    QLineEdit* txtDIAddr = nullptr;
    QLineEdit* txtNewDIAddr = nullptr;
    QPushButton* btnModBusApply = nullptr;
    QPushButton* btnRestoreDefault = nullptr;

    // --- tab 2, Variable List ---
    QTreeWidget* trvVar = nullptr;
    QLineEdit* txtVarName = nullptr;
    QLineEdit* txtVarAddr = nullptr;
    QLineEdit* txtVarType = nullptr;
    QLineEdit* txtVarDefValue = nullptr;
    QLineEdit* txtVarWidth = nullptr;
    QLineEdit* txtVarPrec = nullptr;
    QLineEdit* txtVarOnStr = nullptr;
    QLineEdit* txtVarOffStr = nullptr;
    QPushButton* btnEditVariable = nullptr;
    QPushButton* btnVarApply = nullptr;

    // --- tab 3, Message List ---
    QTreeWidget* trvMsg = nullptr;
    QLineEdit* txtMsgName = nullptr;
    QLineEdit* txtMsgSno = nullptr;
    ScriptTextBox* txtMsg = nullptr;
    QPushButton* btnEditMessage = nullptr;
    QPushButton* btnMsgApply = nullptr;

    // --- tab 4, TCP Tester ---
    QLabel* Label1 = nullptr;
    QLineEdit* txtIP = nullptr;
    QGroupBox* frameEmergency = nullptr;
    std::array<QCheckBox*, 20> chkEmergMsg{};
    QLabel* Label48 = nullptr;
    QLineEdit* txtEMsgAddr = nullptr;
    QPushButton* btnEmgMsgUpdate = nullptr;
    QGroupBox* frameFunction = nullptr;
    std::array<QCheckBox*, 40> chkRegMsg{};
    QLabel* Label43 = nullptr;
    QLineEdit* txtRMsgAddr = nullptr;
    QPushButton* btnRegMsgUpdate = nullptr;
    QGroupBox* frameUpdateCoil = nullptr;
    QLabel* Label42 = nullptr;
    QComboBox* cbDIAddr = nullptr;
    QLabel* Label41 = nullptr;
    QCheckBox* chkUpdateCoil = nullptr;
    QPushButton* cmdUpdateCoil = nullptr;
    QGroupBox* frameUpdateReg = nullptr;
    QLabel* Label40 = nullptr;
    QComboBox* cbAIAddr = nullptr;
    QLabel* Label39 = nullptr;
    QLineEdit* txtFloat = nullptr;
    QPushButton* cmdUpdateReg = nullptr;

    // --- tab 4, TCP Tester: the Modbus/TCP test panel (frmMainTestPanel.cpp) ---
    void ConnectTestPanel();
    void btnEmgMsgUpdate_Click();
    void btnRegMsgUpdate_Click();
    void cmdUpdateCoil_Click();
    void cmdUpdateReg_Click();
    void Winsock1_Connect();
    void Winsock1_SendComplete();
    void Winsock1_Close();
    void Winsock1_Error(int number, const QString& description);
    void StartTesterExchange(std::vector<unsigned char> frame);
    void EndTesterExchange();
    // The socket that carries every request of the panel, one connection per request.
    class QTcpSocket* Winsock1 = nullptr;
    // The request of the last Update click.
    std::vector<unsigned char> TesterFrame;
    // The device's Modbus/TCP port (502); tests point it at a server of their own.
    unsigned short TesterPort;
    // The exchange in progress: from an Update click until the request is out or fails.
    bool testerExchangeActive_ = false;
    std::size_t testerBytesSent_ = 0;

    // --- tab 1, Modbus Setting (frmMainModbusPanel.cpp) and tab 2, Variable List
    // (frmMainVariablePanel.cpp) ---
    void ConnectAddressAndVariablePanels();
    void txtNewAltAddr_Change();
    void txtNewAIAddr_Change();
    void txtNewDIAddr_Change();
    void btnModBusApply_Click();
    void btnRestoreDefault_Click();
    void EnableModbusApplyWhenReady();
    void ClearNewAddressBoxes();
    // The test panel's start-address boxes and address lists from the current boxes and the model.
    void ShowStartAddressesInTester();
    void ConnectVariablePanel();
    void trvVar_NodeClick(QTreeWidgetItem* node);
    void btnEditVariable_Click();
    void btnVarApply_Click();

    // --- the upload and download roads (frmMainTransfer.cpp) ---
    void ConnectTransfer();
    void UploadToDevice();
    void DownloadFromDevice();
    // The window's one file-transfer control, created with the window by its class
    // identifier; empty when it is not registered (the roads then fail to connect).
    platform::ComPtr<platform::IDispatch> Lodrix1;
    // The project folder's bitmaps that an upload carries.
    FileList bmpList{"*.bmp"};

protected:
    bool event(QEvent* event) override;

private:
    // Window structure, as created.
    void CreateMenus();
    void CreateToolbar();
    void CreateStatusBar();
    void CreateFrames();
    QWidget* CreateSystemTab();
    QWidget* CreateModbusTab();
    QWidget* CreateVariableTab();
    QWidget* CreateMessageTab();
    QWidget* CreateTesterTab();
    void ConnectHandlers();
    void FixSizeAndCentre();
    void UpdateDateAndTime();

    // The load step and its parts.
    void Form_Load();
    void BuildSystemTree();
    void BuildMessageTree();
    void BuildVariableTree();
    void ResetModbusAddressBoxes();

    void SelectTab(int index);
    void SetWindowCaption(const std::string& caption);
    static void FillAddressList(QComboBox* list, std::int32_t start, int step, int count);

    bool FirstActivation = false;
    std::string caption_;
    QTimer* clock_ = nullptr;
};
