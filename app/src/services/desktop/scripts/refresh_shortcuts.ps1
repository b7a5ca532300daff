# The program's shortcut refresh, started hidden by the program with its own executable and an icon (and killed
# after 30 s): the shortcuts that start this executable are redrawn with the icon; with
# -RestoreSelectedDesktopShortcut, a desktop shortcut the member chose at installation and that is gone again
# (an update replaced the installation) is made again; then the program's uninstall entries are repaired as the
# update's helper does. Every failure is silent: the program ignores this script's outcome.
param(
    [string]$ExecutablePath, [string]$IconPath, [switch]$RestoreSelectedDesktopShortcut
)
$ErrorActionPreference = 'Stop'
$ProgressPreference = 'SilentlyContinue'

# Kept the same as the update helper's (worker.ps1): the program's tests compare the two.
function Update-QuorvaneUninstallRegistration([string]$Installation, [string]$Version, [string]$UserSid) {
    if (-not [System.IO.Path]::IsPathRooted($Installation) -or ($Version -and $Version -notmatch '^\d+\.\d+\.\d+$') -or
        ($UserSid -and $UserSid -notmatch '^S-1-(?:\d+-)+\d+$')) { throw 'Invalid Quorvane uninstall registration parameters.' }
    $folder = [System.IO.Path]::GetFullPath($Installation).TrimEnd('\')
    if ([System.IO.Path]::GetPathRoot($folder).TrimEnd('\') -eq $folder) { throw 'Quorvane installation cannot be a filesystem root.' }
    $candidates = @('branding\quorvane.ico')
    if ($Version) { $candidates += 'branding\quorvane-windows-' + $Version + '.ico' }
    $candidates += 'quorvane_native.exe'
    $icon = $candidates | ForEach-Object { Join-Path $folder $_ } | Where-Object { Test-Path -LiteralPath $_ -PathType Leaf } | Select-Object -First 1
    if (-not $icon) { return }
    $iconValue = '"' + $icon + '",0'
    $hive = if ($UserSid) { 'Registry::HKEY_USERS\' + $UserSid } else { 'HKCU:' }
    $roots = @("$hive\Software\Microsoft\Windows\CurrentVersion\Uninstall", "$hive\Software\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall",
        'HKLM:\Software\Microsoft\Windows\CurrentVersion\Uninstall', 'HKLM:\Software\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall')
    foreach ($root in $roots) {
        foreach ($key in (Get-ChildItem -LiteralPath $root -ErrorAction SilentlyContinue)) {
            try {
                $entry = Get-ItemProperty -LiteralPath $key.PSPath
                if ($entry.DisplayName -ne 'Quorvane') { continue }
                $location = $entry.InstallLocation
                if (-not $location) { $location = $entry.'Inno Setup: App Path' }
                if (-not $location -and $entry.UninstallString -match '^(?:"([^"\r\n]+\.exe)"|([^\s"\r\n]+\.exe))(?:\s|$)') {
                    $location = [System.IO.Path]::GetDirectoryName($(if ($Matches[1]) { $Matches[1] } else { $Matches[2] }))
                }
                if (-not $location -or -not [System.IO.Path]::IsPathRooted($location)) { continue }
                if ([System.IO.Path]::GetFullPath($location).TrimEnd('\') -ne $folder) { continue }
                if ($entry.DisplayIcon -ne $iconValue) { Set-ItemProperty -LiteralPath $key.PSPath -Name DisplayIcon -Value $iconValue }
                if ($Version -and $entry.DisplayVersion -ne $Version) { Set-ItemProperty -LiteralPath $key.PSPath -Name DisplayVersion -Value $Version }
            } catch { Write-Warning 'Quorvane uninstall registration repair deferred.' }
        }
    }
}

# The folders where the program's shortcuts lie: the Start menus, the desktops and the pinned taskbar items.
function Get-ShortcutFolders {
    $folders = @()
    foreach ($name in @('Programs', 'CommonPrograms', 'DesktopDirectory', 'CommonDesktopDirectory')) {
        try { $folders += [Environment]::GetFolderPath($name) } catch {}
    }
    $folders += Join-Path ([Environment]::GetFolderPath('ApplicationData')) 'Microsoft\Internet Explorer\Quick Launch'
    return @($folders | Where-Object { $_ -and (Test-Path -LiteralPath $_ -PathType Container) } | Select-Object -Unique)
}
function Get-FullPathOrEmpty([string]$Path) {
    try {
        if ($Path -and [System.IO.Path]::IsPathRooted($Path)) { return [System.IO.Path]::GetFullPath($Path).TrimEnd('\') }
    } catch {}
    return ''
}
# Every shortcut below the folders that starts `$Executable`, as its file path. The folders are walked a few
# levels deep only (a loop of folder links ends there), and a shortcut that is itself a link is left alone.
function Find-ProgramShortcuts($Shell, [string]$Executable) {
    $found = @()
    foreach ($folder in (Get-ShortcutFolders)) {
        $files = Get-ChildItem -LiteralPath $folder -Filter '*.lnk' -File -Recurse -Depth 3 -Force -ErrorAction SilentlyContinue
        foreach ($file in $files) {
            try {
                if (($file.Attributes -band [System.IO.FileAttributes]::ReparsePoint) -ne 0) { continue }
                $target = Get-FullPathOrEmpty ($Shell.CreateShortcut($file.FullName).TargetPath)
                if ($target -and [string]::Equals($target, $Executable, [System.StringComparison]::OrdinalIgnoreCase)) { $found += $file.FullName }
            } catch {}
        }
    }
    return $found
}
# Whether the member ticked the desktop shortcut when installing this folder: the installer keeps the chosen
# tasks in the program's uninstall entry, the desktop shortcut being the task "desktopicon".
function Test-DesktopShortcutSelected([string]$Installation) {
    $roots = @('HKCU:\Software\Microsoft\Windows\CurrentVersion\Uninstall', 'HKCU:\Software\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall',
        'HKLM:\Software\Microsoft\Windows\CurrentVersion\Uninstall', 'HKLM:\Software\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall')
    foreach ($root in $roots) {
        foreach ($key in (Get-ChildItem -LiteralPath $root -ErrorAction SilentlyContinue)) {
            try {
                $entry = Get-ItemProperty -LiteralPath $key.PSPath
                if ($entry.DisplayName -ne 'Quorvane') { continue }
                $location = $entry.InstallLocation
                if (-not $location) { $location = $entry.'Inno Setup: App Path' }
                if ((Get-FullPathOrEmpty $location) -ne $Installation) { continue }
                $tasks = [string]$entry.'Inno Setup: Selected Tasks'
                if (@($tasks.Split(',') | ForEach-Object { $_.Trim() }) -contains 'desktopicon') { return $true }
            } catch {}
        }
    }
    return $false
}

try {
    if (-not $ExecutablePath -or -not $IconPath -or -not [System.IO.Path]::IsPathRooted($ExecutablePath) -or
        -not [System.IO.Path]::IsPathRooted($IconPath)) { exit 2 }
    $executable = [System.IO.Path]::GetFullPath($ExecutablePath)
    $icon = [System.IO.Path]::GetFullPath($IconPath)
    if ([System.IO.Path]::GetFileName($executable) -ne 'quorvane_native.exe' -or [System.IO.Path]::GetExtension($icon) -ne '.ico' -or
        -not (Test-Path -LiteralPath $executable -PathType Leaf) -or -not (Test-Path -LiteralPath $icon -PathType Leaf)) { exit 2 }
    $installation = [System.IO.Path]::GetDirectoryName($executable).TrimEnd('\')
    $iconLocation = $icon + ',0'
    $shell = New-Object -ComObject WScript.Shell
    $changed = @()

    $shortcuts = @(Find-ProgramShortcuts $shell $executable)
    foreach ($path in $shortcuts) {
        try {
            $link = $shell.CreateShortcut($path)
            if ($link.IconLocation -ne $iconLocation) { $link.IconLocation = $iconLocation; $link.Save(); $changed += $path }
        } catch {}
    }

    if ($RestoreSelectedDesktopShortcut) {
        try {
            $desktop = [Environment]::GetFolderPath('DesktopDirectory')
            $public = [Environment]::GetFolderPath('CommonDesktopDirectory')
            $onDesktop = @($shortcuts | Where-Object {
                $folder = [System.IO.Path]::GetDirectoryName($_)
                ($folder -ieq $desktop) -or ($public -and $folder -ieq $public)
            })
            $path = Join-Path $desktop 'Quorvane.lnk'
            # Never over another file of that name: the member may have made it.
            if ($desktop -and $onDesktop.Count -eq 0 -and -not (Test-Path -LiteralPath $path) -and (Test-DesktopShortcutSelected $installation)) {
                $link = $shell.CreateShortcut($path)
                $link.TargetPath = $executable
                $link.WorkingDirectory = $installation
                $link.IconLocation = $iconLocation
                $link.Description = 'Quorvane'
                $link.Save()
                $changed += $path
            }
        } catch {}
    }

    # The shell keeps drawn icons in a cache: each changed shortcut is announced, then the icons as a whole.
    if ($changed.Count -gt 0) {
        try {
            Add-Type -Namespace Quorvane -Name ShellChange -MemberDefinition @'
[System.Runtime.InteropServices.DllImport("shell32.dll", CharSet = System.Runtime.InteropServices.CharSet.Unicode)]
public static extern void SHChangeNotify(int eventId, uint flags, string first, System.IntPtr second);
[System.Runtime.InteropServices.DllImport("shell32.dll")]
public static extern void SHChangeNotify(int eventId, uint flags, System.IntPtr first, System.IntPtr second);
'@
            foreach ($path in $changed) { [Quorvane.ShellChange]::SHChangeNotify(0x2000, 0x0005, $path, [System.IntPtr]::Zero) }
            [Quorvane.ShellChange]::SHChangeNotify(0x08000000, 0x1000, [System.IntPtr]::Zero, [System.IntPtr]::Zero)
        } catch {}
    }

    try {
        $version = ([string](Get-Item -LiteralPath $executable -Force).VersionInfo.ProductVersion).Split('+')[0]
        if ($version -notmatch '^\d+\.\d+\.\d+$') { $version = '' }
        Update-QuorvaneUninstallRegistration $installation $version ''
    } catch {}
    exit 0
} catch {
    exit 1
}
