#include "FileLabelMenu.h"

#include <QAction>
#include <QMenu>

#include "ViewAccess.h"
#include "ViewTools.h"
#include "app/FrameCommands.h"
#include "controls/SkinStatic.h"
#include "core/Logger.h"

void AttachFileLabelMenus(CSkinStatic* inputName, CSkinStatic* outputName, std::initializer_list<CSkinStatic*> information)
{
    for (CSkinStatic* label : {inputName, outputName}) {
        if (!label)
            continue;
        // The label shows the first pop-up of its menu: for a file name, the file's own.
        std::unique_ptr<QMenu> menu = LoadLabelMenu(IDR_LABEL_MENU);
        if (menu && !menu->actions().isEmpty())
            menu->removeAction(menu->actions().first());
        label->AttachContextMenu(std::move(menu));
        label->SetCopyTooltip(TRUE);  // the whole path, not the shortened text
    }
    for (CSkinStatic* label : information)
        if (label)
            label->SetContextMenu(IDR_LABEL_MENU);
}

bool RunFileLabelCommand(IViewAccess& view, const CWnd* input, const CWnd* output, CViewTools& tools, UINT command,
                         HWND label)
{
    if (command != ID_OPEN_IN_APP && command != ID_BROWSE_FILE)
        return false;
    const bool isInput = input && input->GetSafeHwnd() == label;
    if (!isInput && !(output && output->GetSafeHwnd() == label))
        return false;
    const QString path = isInput ? view.GetInputFileName() : view.GetOutputFileName();
    g_Logger.Write(u"\tfile label command ").WriteInt64(command).Write(u": ").Write(path).Write(u"\r\n");
    if (command == ID_OPEN_IN_APP) {
        if (!path.isEmpty())
            tools.OpenFileInAnotherInstance(path);
        return true;
    }
    // Browse File: as the Tools menu's Input and Output show them.
    if (isInput)
        tools.ShowInFileManager(view.GetInputFileName());
    else
        tools.ShowOutputFolder();
    return true;
}
