$ErrorActionPreference = 'Stop'
$ProgressPreference = 'SilentlyContinue'
$data = $null
try {
    $json = [System.Text.Encoding]::UTF8.GetString([System.Convert]::FromBase64String('__DATA__'))
    $data = $json | ConvertFrom-Json
    # The bytes that are hashed are the bytes that run: the file is read once.
    $bytes = [System.IO.File]::ReadAllBytes([string]$data.script)
    $sha = [System.Security.Cryptography.SHA256]::Create()
    $hash = -join ($sha.ComputeHash($bytes) | ForEach-Object { $_.ToString('x2') })
    if ($hash -cne [string]$data.sha256) { throw 'L assistant de mise a jour a ete modifie ; installation refusee.' }
    $parameters = @{}
    foreach ($property in $data.parameters.PSObject.Properties) { $parameters[$property.Name] = $property.Value }
    $script = [ScriptBlock]::Create((New-Object System.Text.UTF8Encoding($false)).GetString($bytes))
    & $script @parameters
    exit 0
} catch {
    $failed = $null
    if ($data -and $data.parameters) { $failed = [string]$data.parameters.Failed }
    if ($failed) {
        $part = $failed + '.' + [Guid]::NewGuid().ToString('N') + '.part'
        $stream = New-Object System.IO.FileStream($part, [System.IO.FileMode]::CreateNew, [System.IO.FileAccess]::Write, [System.IO.FileShare]::None)
        $text = (New-Object System.Text.UTF8Encoding($false)).GetBytes('Assistant de mise a jour non execute : ' + $_.Exception.Message)
        $stream.Write($text, 0, $text.Length)
        $stream.Close()
        Move-Item -LiteralPath $part -Destination $failed -Force
    }
    exit 1
}
