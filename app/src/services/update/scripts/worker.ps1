param(
    [int]$WaitForPid, [string]$Archive, [string]$ExpectedArchiveSha256, [string]$Stage, [string]$Target,
    [string]$Backup, [string]$ExeName, [string]$ExpectedVersion, [string]$Ready, [string]$Failed, [string]$Commit,
    [string]$Acknowledgement, [string]$Cancelled = '', [string]$Log, [string]$LaunchRequest = '',
    [string]$LaunchResponse = '', [string]$WorkerFinished = '', [string]$RegistrationUserSid = '',
    [switch]$ElevatedInstall, [switch]$SkipRegistration, [int]$AcknowledgementTimeoutSeconds = 120,
    [int]$WaitTimeoutSeconds = 90
)
$ErrorActionPreference = 'Stop'
$ProgressPreference = 'SilentlyContinue'
$utf8 = New-Object System.Text.UTF8Encoding($false)
$script:workspace = $null
$script:workspaceOwner = $null
$script:stagedChecked = $null
$oldMoved = $false; $newInPlace = $false; $committed = $false; $clientStopped = $false; $newProcess = $null
$mutex = $null

function Canonical-Path([string]$Path) {
    if ([string]::IsNullOrWhiteSpace($Path)) { throw 'Chemin de mise a jour vide.' }
    return [System.IO.Path]::GetFullPath($Path).TrimEnd('\')
}
function Assert-ChildPath([string]$Path, [string]$Folder) {
    if (-not $Path.StartsWith($Folder + '\', [System.StringComparison]::OrdinalIgnoreCase)) { throw 'Chemin de mise a jour hors du dossier autorise.' }
}
function Test-Reparse([string]$Path) {
    $item = Get-Item -LiteralPath $Path -Force -ErrorAction SilentlyContinue
    return $item -and (($item.Attributes -band [System.IO.FileAttributes]::ReparsePoint) -ne 0)
}
function Assert-NoReparseUp([string]$Path) {
    $current = $Path
    while ($current) {
        if ((Test-Path -LiteralPath $current) -and (Test-Reparse $current)) { throw 'Un chemin de mise a jour traverse un lien de dossier non autorise.' }
        $parent = [System.IO.Path]::GetDirectoryName($current)
        if ($parent -eq $current) { break }
        $current = $parent
    }
}
# The workspace is checked again right before every write or delete in it: no link anywhere on its way and
# the same owner as at the start.
function Assert-Workspace {
    if (-not $script:workspace) { return }
    Assert-NoReparseUp $script:workspace
    if ($script:workspaceOwner -and ((Get-Acl -LiteralPath $script:workspace).Owner -ne $script:workspaceOwner)) {
        throw 'Le dossier de mise a jour a change de proprietaire ; installation refusee.'
    }
}
function Write-AtomicText([string]$Path, [string]$Text) {
    Assert-Workspace
    $part = $Path + '.' + [Guid]::NewGuid().ToString('N') + '.part'
    $stream = New-Object System.IO.FileStream($part, [System.IO.FileMode]::CreateNew, [System.IO.FileAccess]::Write, [System.IO.FileShare]::None)
    try { $bytes = $utf8.GetBytes($Text); $stream.Write($bytes, 0, $bytes.Length); $stream.Flush() } finally { $stream.Close() }
    Move-Item -LiteralPath $part -Destination $Path -Force
}
function Write-AtomicJson([string]$Path, $Value) { Write-AtomicText $Path ($Value | ConvertTo-Json -Compress) }
function Remove-Best([string]$Path) {
    try {
        if ($Path -and (Test-Path -LiteralPath $Path)) {
            if ($script:workspace -and $Path.StartsWith($script:workspace + '\', [System.StringComparison]::OrdinalIgnoreCase)) { Assert-Workspace }
            Remove-Item -LiteralPath $Path -Recurse -Force
        }
    } catch { Write-Log ('Nettoyage reporte: ' + $Path + ' : ' + $_.Exception.Message) }
}
function Write-Log([string]$Text) {
    try {
        $line = (Get-Date).ToString('o') + ' ' + $Text
        if ($ElevatedInstall) { Write-AtomicText $Log $line } else { Add-Content -LiteralPath $Log -Value $line -Encoding UTF8 }
    } catch {}
}
function Test-Cancelled { return $Cancelled -and (Test-Path -LiteralPath $Cancelled) }
function Get-ProductVersion([string]$Path) {
    $info = (Get-Item -LiteralPath $Path -Force).VersionInfo
    return @{ Name = [string]$info.ProductName; Version = ([string]$info.ProductVersion).Split('+')[0] }
}
# Code of the new version: Windows program files by their extension or by their first bytes ("MZ", whatever
# the name), and PowerShell scripts, which the program runs.
$script:codeExtensions = @('.exe', '.dll', '.sys', '.ocx', '.cpl', '.scr', '.com', '.efi', '.node', '.pyd', '.ps1', '.psm1')
function Test-CodeFile([System.IO.FileInfo]$File) {
    if ($script:codeExtensions -contains $File.Extension.ToLowerInvariant()) { return $true }
    if ($File.Length -lt 2) { return $false }
    $stream = New-Object System.IO.FileStream($File.FullName, [System.IO.FileMode]::Open, [System.IO.FileAccess]::Read, [System.IO.FileShare]::Read)
    try { return ($stream.ReadByte() -eq 0x4D) -and ($stream.ReadByte() -eq 0x5A) } finally { $stream.Close() }
}
# A publisher is its certificate: the same certificate (thumbprint) or a renewed one with the same key.
function Test-SamePublisher($Expected, $Signature) {
    $certificate = $Signature.SignerCertificate
    if (-not $certificate) { return $false }
    if ($certificate.Thumbprint -ceq $Expected.Thumbprint) { return $true }
    return [Convert]::ToBase64String($certificate.GetPublicKey()) -ceq [Convert]::ToBase64String($Expected.GetPublicKey())
}
# Every code file of the new version must carry a valid signature of the running build's publisher. Unsigned
# code is accepted only by a development build: an unsigned running executable installed with the marker
# "data\development-build", which only builds made without signing ship (a signed release never counts as
# one, whatever files lie beside it).
function Assert-SamePublisher([string]$RunningExe, [string]$Folder) {
    $refused = 'La signature de la nouvelle version ne correspond pas a Quorvane ; installation refusee.'
    $running = Get-AuthenticodeSignature -LiteralPath $RunningExe
    $development = ($running.Status -eq 'NotSigned') -and (Test-Path -LiteralPath (Join-Path $Target 'data\development-build') -PathType Leaf)
    if ($running.Status -ne 'Valid' -and -not $development) { throw $refused }
    foreach ($file in (Get-ChildItem -LiteralPath $Folder -Recurse -Force -File)) {
        if (-not (Test-CodeFile $file)) { continue }
        $signature = Get-AuthenticodeSignature -LiteralPath $file.FullName
        if ($development -and $signature.Status -eq 'NotSigned') { continue }
        if ($signature.Status -ne 'Valid') { throw $refused }
        if ($running.Status -eq 'Valid' -and -not (Test-SamePublisher $running.SignerCertificate $signature)) { throw $refused }
    }
}
# Before a folder is moved: the workspace is still sound, neither end passes through a link, and nothing
# stands at the destination yet.
function Assert-SafeMove([string]$From, [string]$To) {
    Assert-Workspace
    Assert-NoReparseUp $From
    Assert-NoReparseUp ([System.IO.Path]::GetDirectoryName($To))
    if (Test-Path -LiteralPath $To) { throw 'Un chemin de mise a jour traverse un lien de dossier non autorise.' }
}
function Move-WithRetry([string]$From, [string]$To) {
    $deadline = (Get-Date).AddSeconds($WaitTimeoutSeconds)
    while ($true) {
        Assert-SafeMove $From $To
        try { Move-Item -LiteralPath $From -Destination $To; return } catch {
            if ((Get-Date) -gt $deadline) { throw }
            Start-Sleep -Milliseconds 250
        }
    }
}
function Assert-InstallationPermission {
    if (-not ('QuorvaneUpdateAccessProbe' -as [type])) {
        Add-Type -TypeDefinition @'
using System;
using System.ComponentModel;
using System.Runtime.InteropServices;
public static class QuorvaneUpdateAccessProbe {
    [StructLayout(LayoutKind.Sequential)] struct GenericMapping { public uint Read, Write, Execute, All; }
    [DllImport("advapi32.dll", SetLastError = true, CharSet = CharSet.Unicode)]
    static extern bool GetFileSecurity(string name, uint info, byte[] descriptor, uint length, out uint needed);
    [DllImport("advapi32.dll", SetLastError = true)]
    static extern bool AccessCheck(byte[] descriptor, IntPtr token, uint desired, ref GenericMapping mapping, byte[] privileges, ref uint privilegesLength, out uint granted, out bool status);
    [DllImport("advapi32.dll", SetLastError = true)]
    static extern bool OpenProcessToken(IntPtr process, uint access, out IntPtr token);
    [DllImport("advapi32.dll", SetLastError = true)]
    static extern bool DuplicateToken(IntPtr token, int level, out IntPtr duplicate);
    [DllImport("kernel32.dll")] static extern IntPtr GetCurrentProcess();
    [DllImport("kernel32.dll")] static extern bool CloseHandle(IntPtr handle);
    public static bool Allows(string path, uint access) {
        uint needed;
        GetFileSecurity(path, 7, null, 0, out needed);
        if (needed == 0 || needed > 1048576) throw new Win32Exception(Marshal.GetLastWin32Error());
        byte[] descriptor = new byte[needed];
        if (!GetFileSecurity(path, 7, descriptor, needed, out needed)) throw new Win32Exception(Marshal.GetLastWin32Error());
        IntPtr token, impersonation;
        if (!OpenProcessToken(GetCurrentProcess(), 0x000A, out token)) throw new Win32Exception(Marshal.GetLastWin32Error());
        try {
            if (!DuplicateToken(token, 2, out impersonation)) throw new Win32Exception(Marshal.GetLastWin32Error());
            try {
                GenericMapping mapping = new GenericMapping { Read = 0x120089, Write = 0x120116, Execute = 0x1200a0, All = 0x1F01FF };
                byte[] privileges = new byte[4096]; uint privilegesLength = 4096; uint granted; bool status;
                if (!AccessCheck(descriptor, impersonation, access, ref mapping, privileges, ref privilegesLength, out granted, out status)) throw new Win32Exception(Marshal.GetLastWin32Error());
                return status;
            } finally { CloseHandle(impersonation); }
        } finally { CloseHandle(token); }
    }
}
'@
    }
    $parent = [System.IO.Path]::GetDirectoryName($Target)
    if (-not ([QuorvaneUpdateAccessProbe]::Allows($Target, 0x10000) -or [QuorvaneUpdateAccessProbe]::Allows($parent, 0x40))) {
        throw 'QUORVANE_UPDATE_PERMISSION_REQUIRED: le dossier installe ne peut pas etre remplace.'
    }
    $probe = Join-Path $parent ('.quorvane-permission-' + [Guid]::NewGuid().ToString('N'))
    try { New-Item -ItemType Directory -Path $probe | Out-Null; Remove-Item -LiteralPath $probe -Force }
    catch [System.UnauthorizedAccessException] { throw 'QUORVANE_UPDATE_PERMISSION_REQUIRED: droits de creation ou suppression insuffisants dans le dossier parent.' }
}
# A folder of the staging tree about to receive a file: inside the staging folder, and neither it nor any
# folder above it a link (the staging folder's own way is checked once per extraction, then each new folder).
function Assert-StagedParent([string]$Folder, [string]$Destination) {
    if ($Folder -ne $Destination) { Assert-ChildPath $Folder $Destination }
    if (-not $script:stagedChecked) {
        Assert-Workspace
        Assert-NoReparseUp $Destination
        $script:stagedChecked = New-Object 'System.Collections.Generic.HashSet[string]' ([System.StringComparer]::OrdinalIgnoreCase)
    }
    $current = $Folder
    while ($current -and $current -ne $Destination -and -not $script:stagedChecked.Contains($current)) {
        if ((Test-Path -LiteralPath $current) -and (Test-Reparse $current)) { throw 'Archive contenant un lien de fichier non autorise.' }
        if (Test-Path -LiteralPath $current) { [void]$script:stagedChecked.Add($current) }
        $current = [System.IO.Path]::GetDirectoryName($current)
    }
    if (Test-Reparse $Destination) { throw 'Un chemin de mise a jour traverse un lien de dossier non autorise.' }
}
function Expand-VerifiedArchive($Stream, [string]$Destination) {
    Add-Type -AssemblyName System.IO.Compression
    $zip = New-Object System.IO.Compression.ZipArchive($Stream, [System.IO.Compression.ZipArchiveMode]::Read, $true)
    try {
        if ($zip.Entries.Count -gt 100000) { throw 'Archive contenant trop de fichiers.' }
        $seen = New-Object 'System.Collections.Generic.HashSet[string]' ([System.StringComparer]::OrdinalIgnoreCase)
        $total = [long]0
        foreach ($entry in $zip.Entries) {
            $name = $entry.FullName.Replace('\', '/')
            $folder = $name.EndsWith('/')
            $name = $name.TrimEnd('/')
            if (-not $name -or $name.StartsWith('/') -or $name.Contains(':')) { throw 'Chemin d archive non autorise.' }
            foreach ($segment in $name.Split('/')) {
                if (-not $segment -or $segment -eq '.' -or $segment -eq '..' -or $segment.EndsWith('.') -or $segment.EndsWith(' ') -or
                    $segment -match '[\x00-\x1f<>:"|?*]' -or $segment -match '^(?i:CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(\..*)?$') {
                    throw 'Nom de fichier non autorise dans l archive.'
                }
            }
            if (-not $seen.Add($name)) { throw 'Fichier duplique dans l archive.' }
            $attributes = [uint32]$entry.ExternalAttributes
            if (((($attributes -shr 16) -band 0xF000) -eq 0xA000) -or (($attributes -band 0x400) -ne 0)) { throw 'Lien de fichier non autorise dans l archive.' }
            $path = Join-Path $Destination ($name.Replace('/', '\'))
            Assert-ChildPath ([System.IO.Path]::GetFullPath($path)) $Destination
            # Checked again right before each write: no link anywhere on the way into the staging folder.
            Assert-StagedParent ([System.IO.Path]::GetDirectoryName($path)) $Destination
            if ($folder) { New-Item -ItemType Directory -Path $path -Force | Out-Null; continue }
            $total += $entry.Length
            if ($entry.Length -gt 536870912 -or $total -gt 2147483648) { throw 'Archive decompressee trop volumineuse.' }
            New-Item -ItemType Directory -Path ([System.IO.Path]::GetDirectoryName($path)) -Force | Out-Null
            Assert-StagedParent ([System.IO.Path]::GetDirectoryName($path)) $Destination
            $out = New-Object System.IO.FileStream($path, [System.IO.FileMode]::CreateNew, [System.IO.FileAccess]::Write, [System.IO.FileShare]::None)
            $in = $entry.Open()
            try {
                # At most the declared size and one byte more are copied: an entry that inflates beyond its
                # declared size is refused instead of filling the disk.
                $buffer = New-Object byte[] 65536
                $written = [long]0
                while ($true) {
                    $room = [Math]::Min([long]$buffer.Length, $entry.Length + 1 - $written)
                    if ($room -le 0) { break }
                    $read = $in.Read($buffer, 0, [int]$room)
                    if ($read -le 0) { break }
                    $out.Write($buffer, 0, $read)
                    $written += $read
                }
                if ($written -ne $entry.Length) { throw 'Fichier extrait incomplet.' }
            } finally { $in.Close(); $out.Close() }
        }
    } finally { $zip.Dispose() }
}
function Start-Client([bool]$Recovery) {
    $exe = Join-Path $Target $ExeName
    $argument = if ($Recovery) { '--quorvane-update-recovery' } else { '"--quorvane-update-ack=' + $Acknowledgement + '"' }
    if (-not $LaunchRequest) { return Start-Process -FilePath $exe -ArgumentList $argument -WorkingDirectory $Target -PassThru }
    $nonce = [Guid]::NewGuid().ToString('N')
    Write-AtomicJson $LaunchRequest ([ordered]@{ nonce = $nonce; action = $(if ($Recovery) { 'recovery' } else { 'new' }) })
    $deadline = (Get-Date).AddSeconds(30)
    while ((Get-Date) -lt $deadline) {
        if (Test-Path -LiteralPath $LaunchResponse) {
            $response = [System.IO.File]::ReadAllText($LaunchResponse, $utf8) | ConvertFrom-Json
            if ([string]$response.nonce -ceq $nonce) {
                if ($response.error) { throw 'Le relais utilisateur n a pas pu relancer Quorvane.' }
                if ($Recovery) { return $null }
                $process = Get-Process -Id ([int]$response.pid) -ErrorAction SilentlyContinue
                if (-not $process -or ((Canonical-Path $process.Path) -ne (Canonical-Path $exe))) { throw 'Le relais n a pas lance le nouvel executable attendu.' }
                return $process
            }
        }
        Start-Sleep -Milliseconds 100
    }
    throw 'Le relais utilisateur n a pas repondu au lancement de Quorvane.'
}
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

try {
    $Archive = Canonical-Path $Archive; $Stage = Canonical-Path $Stage; $Target = Canonical-Path $Target
    $Backup = Canonical-Path $Backup; $Log = Canonical-Path $Log
    $script:workspace = [System.IO.Path]::GetDirectoryName($Log)
    $Ready = Canonical-Path $Ready; $Failed = Canonical-Path $Failed; $Commit = Canonical-Path $Commit
    $Acknowledgement = Canonical-Path $Acknowledgement
    foreach ($path in @($Stage, $Ready, $Failed, $Commit, $Acknowledgement)) { Assert-ChildPath $path $script:workspace }
    foreach ($name in @('Cancelled', 'LaunchRequest', 'LaunchResponse', 'WorkerFinished')) {
        $value = Get-Variable -Name $name -ValueOnly
        if ($value) { $value = Canonical-Path $value; Assert-ChildPath $value $script:workspace; Set-Variable -Name $name -Value $value }
    }
    $script:workspaceOwner = (Get-Acl -LiteralPath $script:workspace).Owner
    if (Test-Cancelled) { exit 0 }
    $parentOfTarget = [System.IO.Path]::GetDirectoryName($Target)
    if (-not $parentOfTarget -or -not $Backup.StartsWith($Target + '.quorvane-backup', [System.StringComparison]::OrdinalIgnoreCase) -or
        [System.IO.Path]::GetDirectoryName($Backup) -ne $parentOfTarget -or [System.IO.Path]::GetFileName($ExeName) -ne $ExeName -or
        $ExeName -ne 'quorvane_native.exe' -or $ExpectedVersion -notmatch '^\d+\.\d+\.\d+$' -or $ExpectedArchiveSha256 -cnotmatch '^[a-f0-9]{64}$') {
        throw 'Cible de mise a jour invalide.'
    }
    if ((Canonical-Path (Get-Location).Path) -eq $Target) { throw 'L assistant doit fonctionner en dehors du dossier d installation.' }
    if (-not (Test-Path -LiteralPath $Archive -PathType Leaf)) { throw 'Archive de mise a jour introuvable.' }
    if (-not (Test-Path -LiteralPath $Target -PathType Container)) { throw 'Installation Quorvane introuvable.' }
    foreach ($path in @($Archive, $Stage, $Target, $Backup, $script:workspace)) { Assert-NoReparseUp $path }
    $identity = [System.Security.Principal.WindowsIdentity]::GetCurrent()
    $administrator = (New-Object System.Security.Principal.WindowsPrincipal($identity)).IsInRole([System.Security.Principal.WindowsBuiltInRole]::Administrator)
    if ($ElevatedInstall) {
        # The member whose entries are repaired is the user the broker runs as: the broker reads it from its
        # own token and the application hands it over as it was reported.
        if (-not $LaunchRequest -or -not $LaunchResponse -or -not $WorkerFinished -or $RegistrationUserSid -notmatch '^S-1-(?:\d+-)+\d+$' -or
            (-not $administrator -and -not $SkipRegistration)) {
            throw 'Un relais utilisateur non eleve et une autorisation Windows sont necessaires.'
        }
        $transaction = [System.IO.Path]::GetFileNameWithoutExtension($Log)
        if ($transaction -cnotmatch '^[a-zA-Z0-9-]{1,96}$') { throw 'Identifiant de transaction invalide.' }
        $Stage = $Target + '.quorvane-stage-' + $transaction
    } elseif ($administrator -and -not $SkipRegistration) {
        throw 'Relancez Quorvane normalement, sans mode administrateur, puis autorisez uniquement son assistant.'
    }
    $runningExe = Join-Path $Target $ExeName
    if (-not (Test-Path -LiteralPath $runningExe -PathType Leaf) -or (Get-ProductVersion $runningExe).Name -ne 'Quorvane' -or (Test-Reparse $Target)) {
        throw 'Le dossier cible n est pas une installation Quorvane.'
    }
    $hash = (New-Object System.Security.Cryptography.SHA256Managed).ComputeHash($utf8.GetBytes($Target.ToLowerInvariant()))
    $mutexName = 'Local\QuorvaneNative.Update.' + (-join ($hash | ForEach-Object { $_.ToString('X2') }))
    $mutex = New-Object System.Threading.Mutex($false, $mutexName)
    $taken = $false
    try { $taken = $mutex.WaitOne(0) } catch [System.Threading.AbandonedMutexException] { $taken = $true }
    if (-not $taken) { $mutex.Dispose(); $mutex = $null; throw 'Une mise a jour est deja en cours pour cette installation.' }
    Assert-InstallationPermission
    if (Test-Path -LiteralPath $Backup) { throw 'La sauvegarde de transaction existe deja.' }
    if (Test-Path -LiteralPath $Stage) { throw 'Le dossier de preparation existe deja.' }
    New-Item -ItemType Directory -Path $Stage | Out-Null
    if ($ElevatedInstall) {
        $acl = Get-Acl -LiteralPath $Target
        $acl.SetAccessRuleProtection($true, $true)
        Set-Acl -LiteralPath $Stage -AclObject $acl
    }
    $stream = New-Object System.IO.FileStream($Archive, [System.IO.FileMode]::Open, [System.IO.FileAccess]::Read, [System.IO.FileShare]::Read)
    try {
        $digest = -join ((New-Object System.Security.Cryptography.SHA256Managed).ComputeHash($stream) | ForEach-Object { $_.ToString('x2') })
        if ($digest -cne $ExpectedArchiveSha256) { throw 'La verification SHA-256 de l archive a echoue avant installation.' }
        $stream.Position = 0
        Expand-VerifiedArchive $stream $Stage
    } finally { $stream.Close() }
    $found = @(Get-ChildItem -LiteralPath $Stage -Recurse -Force -File | Where-Object { $_.Name -eq $ExeName })
    if ($found.Count -ne 1) { throw 'Archive de mise a jour invalide : executable absent.' }
    $newExe = $found[0].FullName
    $product = Get-ProductVersion $newExe
    if ($product.Name -ne 'Quorvane' -or $product.Version -ne $ExpectedVersion) { throw ('Version de l archive incorrecte, attendue ' + $ExpectedVersion + '.') }
    $newRoot = [System.IO.Path]::GetDirectoryName($newExe)
    foreach ($item in (Get-ChildItem -LiteralPath $Stage -Recurse -Force)) {
        Assert-ChildPath $item.FullName $Stage
        if (($item.Attributes -band [System.IO.FileAttributes]::ReparsePoint) -ne 0) { throw 'Archive contenant un lien de fichier non autorise.' }
    }
    Assert-SamePublisher $runningExe $Stage
    Get-ChildItem -LiteralPath $Target -Force -File | Where-Object { $_.Name -like 'unins*' -and @('.exe', '.dat', '.msg') -contains $_.Extension.ToLowerInvariant() } |
        ForEach-Object { Copy-Item -LiteralPath $_.FullName -Destination (Join-Path $newRoot $_.Name) -Force }
    if (Test-Cancelled) { Remove-Best $Stage; exit 0 }
    Write-AtomicText $Ready 'ready'
    Write-Log ('Archive ' + $ExpectedVersion + ' verifiee ; attente de l arret complet de Quorvane.')
    $waitDeadline = (Get-Date).AddSeconds($WaitTimeoutSeconds)
    while (Get-Process -Id $WaitForPid -ErrorAction SilentlyContinue) {
        if (Test-Cancelled) {
            Write-Log 'Installation annulee avant arret du client ; ancienne copie conservee.'
            Remove-Best $Stage; Remove-Best $Ready; exit 0
        }
        if ((Get-Date) -gt $waitDeadline) { throw 'Quorvane ne s est pas arrete pour la mise a jour.' }
        Start-Sleep -Milliseconds 200
    }
    if (Test-Cancelled) { Remove-Best $Stage; Remove-Best $Ready; exit 0 }
    $clientStopped = $true
    Move-WithRetry $Target $Backup; $oldMoved = $true
    Move-WithRetry $newRoot $Target; $newInPlace = $true
    $installed = Join-Path $Target $ExeName
    if (-not (Test-Path -LiteralPath $installed -PathType Leaf)) { throw 'Nouvel executable introuvable apres remplacement.' }
    if ((Get-ProductVersion $installed).Version -ne $ExpectedVersion) { throw ('Version installee incorrecte, attendue ' + $ExpectedVersion + '.') }
    Write-AtomicJson $Commit ([ordered]@{ version = $ExpectedVersion; target = $Target; acknowledgement = $Acknowledgement })
    Write-Log 'Nouvelle copie installee ; lancement et attente de confirmation.'
    $newProcess = Start-Client $false
    $ackDeadline = (Get-Date).AddSeconds($AcknowledgementTimeoutSeconds)
    while (-not (Test-Path -LiteralPath $Acknowledgement)) {
        if ($newProcess.HasExited) { throw 'La nouvelle version s est fermee avant de confirmer son demarrage.' }
        if ((Get-Date) -gt $ackDeadline) { throw 'La nouvelle version n a pas confirme son demarrage.' }
        Start-Sleep -Milliseconds 250
    }
    $ack = [System.IO.File]::ReadAllText($Acknowledgement, $utf8) | ConvertFrom-Json
    if ([string]$ack.version -ne $ExpectedVersion -or (Canonical-Path ([string]$ack.target)) -ne $Target -or [int]$ack.pid -ne $newProcess.Id) {
        throw 'La confirmation ne correspond pas a la nouvelle application lancee.'
    }
    $committed = $true
    Write-Log ('Mise a jour ' + $ExpectedVersion + ' validee par le processus ' + $newProcess.Id + '.')
    if (-not $SkipRegistration) { Update-QuorvaneUninstallRegistration $Target $ExpectedVersion $RegistrationUserSid }
    foreach ($path in @($Backup, $Archive, $Stage, $Commit, $Acknowledgement, $Ready)) { Remove-Best $path }
} catch {
    $reason = $_.Exception.Message
    if (-not $committed) {
        try {
            if ($newProcess -and -not $newProcess.HasExited) { $newProcess.Kill(); $newProcess.WaitForExit(10000) | Out-Null }
            if ($oldMoved -and (Test-Path -LiteralPath $Backup)) {
                if ($newInPlace -and (Test-Path -LiteralPath $Target)) { Move-WithRetry $Target ($Stage + '-rejected') }
                Move-WithRetry $Backup $Target
                Write-Log 'Ancienne installation restauree apres un echec de demarrage.'
            }
            if ($clientStopped -and (Test-Path -LiteralPath (Join-Path $Target $ExeName))) { Start-Client $true | Out-Null }
        } catch { Write-Log ('Restauration impossible: ' + $_.Exception.Message) }
        Write-Log ('FAILURE: ' + $reason)
        Write-AtomicText $Failed $reason
    } else {
        Write-Log ('Mise a jour conservee ; entretien reporte: ' + $reason)
    }
} finally {
    if ($mutex) { try { $mutex.ReleaseMutex() } catch {}; $mutex.Dispose() }
    if ($WorkerFinished) { try { Write-AtomicText $WorkerFinished 'finished' } catch {} }
}
