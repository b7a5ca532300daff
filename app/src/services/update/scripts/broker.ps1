param(
    [int]$WaitForPid, [string]$Archive, [string]$ExpectedArchiveSha256, [string]$Stage, [string]$Target,
    [string]$Backup, [string]$ExeName, [string]$ExpectedVersion, [string]$Ready, [string]$Failed, [string]$Commit,
    [string]$Acknowledgement, [string]$Cancelled, [string]$Log, [string]$HelperScript, [string]$HelperSha256,
    [string]$LaunchRequest, [string]$LaunchResponse, [string]$WorkerFinished, [string]$BrokerReady,
    [string]$WorkerLaunched, [switch]$SkipRegistration, [int]$AcknowledgementTimeoutSeconds = 120,
    [int]$WaitTimeoutSeconds = 90
)
$ErrorActionPreference = 'Stop'
$ProgressPreference = 'SilentlyContinue'
$utf8 = New-Object System.Text.UTF8Encoding($false)
$mutex = $null

function Canonical-Path([string]$Path) {
    if ([string]::IsNullOrWhiteSpace($Path)) { throw 'Chemin de mise a jour vide.' }
    return [System.IO.Path]::GetFullPath($Path).TrimEnd('\')
}
function Atomic-Text([string]$Path, [string]$Text) {
    $part = $Path + '.' + [Guid]::NewGuid().ToString('N') + '.part'
    $stream = New-Object System.IO.FileStream($part, [System.IO.FileMode]::CreateNew, [System.IO.FileAccess]::Write, [System.IO.FileShare]::None)
    try { $bytes = $utf8.GetBytes($Text); $stream.Write($bytes, 0, $bytes.Length); $stream.Flush() } finally { $stream.Close() }
    Move-Item -LiteralPath $part -Destination $Path -Force
}
function Get-ProductVersion([string]$Path) {
    $info = (Get-Item -LiteralPath $Path -Force).VersionInfo
    return @{ Name = [string]$info.ProductName; Version = ([string]$info.ProductVersion).Split('+')[0] }
}

try {
    $workspace = [System.IO.Path]::GetDirectoryName((Canonical-Path $Log))
    $Target = Canonical-Path $Target
    foreach ($name in @('HelperScript', 'Ready', 'Failed', 'Commit', 'Acknowledgement', 'Cancelled', 'LaunchRequest', 'LaunchResponse',
                        'WorkerFinished', 'BrokerReady', 'WorkerLaunched')) {
        $value = Canonical-Path (Get-Variable -Name $name -ValueOnly)
        if (-not $value.StartsWith($workspace + '\', [System.StringComparison]::OrdinalIgnoreCase)) { throw 'Le relais de mise a jour a recu un chemin non autorise.' }
        Set-Variable -Name $name -Value $value
    }
    if ($ExeName -ne 'quorvane_native.exe' -or $ExpectedVersion -notmatch '^\d+\.\d+\.\d+$' -or $HelperSha256 -cnotmatch '^[a-f0-9]{64}$' -or
        $ExpectedArchiveSha256 -cnotmatch '^[a-f0-9]{64}$') { throw 'Parametres du relais de mise a jour invalides.' }
    $identity = [System.Security.Principal.WindowsIdentity]::GetCurrent()
    if ((New-Object System.Security.Principal.WindowsPrincipal($identity)).IsInRole([System.Security.Principal.WindowsBuiltInRole]::Administrator)) {
        throw 'Relancez Quorvane sans mode administrateur. Seul son assistant doit recevoir cette autorisation.'
    }
    if (Test-Path -LiteralPath $Cancelled) { exit 0 }
    $hash = (New-Object System.Security.Cryptography.SHA256Managed).ComputeHash($utf8.GetBytes($Target.ToLowerInvariant()))
    $mutex = New-Object System.Threading.Mutex($false, 'Local\QuorvaneNative.Authorization.' + (-join ($hash | ForEach-Object { $_.ToString('X2') })))
    $taken = $false
    try { $taken = $mutex.WaitOne(0) } catch [System.Threading.AbandonedMutexException] { $taken = $true }
    if (-not $taken) { $mutex.Dispose(); $mutex = $null; throw 'Un assistant attend deja l autorisation Windows pour cette installation.' }
    $helper = [System.IO.File]::ReadAllBytes($HelperScript)
    $helperHash = -join ((New-Object System.Security.Cryptography.SHA256Managed).ComputeHash($helper) | ForEach-Object { $_.ToString('x2') })
    if ($helperHash -cne $HelperSha256) { throw 'L assistant a ete modifie ; installation refusee.' }
    Atomic-Text $BrokerReady (([ordered]@{ pid = $PID; sid = $identity.User.Value }) | ConvertTo-Json -Compress)

    $worker = $null; $workerKnown = $false
    $answered = New-Object 'System.Collections.Generic.HashSet[string]'
    $deadline = (Get-Date).AddSeconds(900)
    while ((Get-Date) -lt $deadline) {
        if (-not $workerKnown -and (Test-Path -LiteralPath $WorkerLaunched)) {
            $launched = [System.IO.File]::ReadAllText($WorkerLaunched, $utf8) | ConvertFrom-Json
            $workerPid = $launched.pid
            if (-not ($workerPid -is [int] -or $workerPid -is [long]) -or $workerPid -le 0 -or $workerPid -eq $PID -or $workerPid -eq $WaitForPid) {
                throw 'La confirmation de lancement de l assistant est invalide.'
            }
            $workerKnown = $true
            try { $worker = Get-Process -Id ([int]$workerPid) -ErrorAction Stop } catch { $worker = $null }
        }
        if ((Test-Path -LiteralPath $Cancelled) -and -not (Test-Path -LiteralPath $Ready)) { exit 0 }
        if (Test-Path -LiteralPath $LaunchRequest) {
            $request = [System.IO.File]::ReadAllText($LaunchRequest, $utf8) | ConvertFrom-Json
            $nonce = [string]$request.nonce
            if ($nonce -cnotmatch '^[a-f0-9]{32}$' -or @('new', 'recovery') -cnotcontains [string]$request.action) {
                throw 'La demande de relancement de l assistant est invalide.'
            }
            if ($answered.Add($nonce)) {
                $response = [ordered]@{ nonce = $nonce; pid = 0; error = $false }
                try {
                    $fresh = [string]$request.action -eq 'new'
                    if ($fresh -and (Test-Path -LiteralPath $Cancelled)) { throw 'cancelled' }
                    $exe = Join-Path $Target $ExeName
                    if (-not (Test-Path -LiteralPath $exe -PathType Leaf)) { throw 'Le client a relancer n est pas la version Quorvane attendue.' }
                    $product = Get-ProductVersion $exe
                    if ($product.Name -ne 'Quorvane' -or ($fresh -and $product.Version -ne $ExpectedVersion)) {
                        throw 'Le client a relancer n est pas la version Quorvane attendue.'
                    }
                    $argument = if ($fresh) { '"--quorvane-update-ack=' + $Acknowledgement + '"' } else { '--quorvane-update-recovery' }
                    $client = Start-Process -FilePath $exe -ArgumentList $argument -WorkingDirectory $Target -PassThru
                    $response.pid = $client.Id
                } catch { $response.error = $true }
                Atomic-Text $LaunchResponse ($response | ConvertTo-Json -Compress)
            }
        }
        if (Test-Path -LiteralPath $WorkerFinished) { exit 0 }
        if ((Test-Path -LiteralPath $Failed) -and -not (Test-Path -LiteralPath $LaunchRequest)) { exit 0 }
        try {
            if ($worker -and $worker.HasExited) {
                if (-not (Test-Path -LiteralPath $Failed) -and -not (Test-Path -LiteralPath $Cancelled)) {
                    Atomic-Text $Failed 'L assistant s est ferme avant de terminer la mise a jour.'
                }
                exit 0
            }
        } catch {}
        Start-Sleep -Milliseconds 100
    }
    Atomic-Text $Cancelled 'cancelled'
    Atomic-Text $Failed 'Le relais de mise a jour a depasse le delai prevu. Quittez completement Quorvane puis reessayez.'
} catch {
    try { Atomic-Text $Cancelled 'cancelled' } catch {}
    try { Atomic-Text $Failed $_.Exception.Message } catch {}
} finally {
    if ($mutex) { try { $mutex.ReleaseMutex() } catch {}; $mutex.Dispose() }
}
